#include "net/relay_request.h"

#include <QList>

namespace {

// A decimal index without sign or spaces, as the relay writes it; -1 for anything else.
int originIndexOf(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 9)
        return -1;
    int index = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        index = index * 10 + (c - '0');
    }
    return index;
}

// A head has no control characters but tabs and its line ends (RFC 9110, 5.5). A bare CR inside
// a line would otherwise reach the camera in the Range field and end that field there.
bool holdsOnlyFieldText(const QByteArray& head)
{
    for (qsizetype i = 0; i < head.size(); ++i) {
        const uchar c = uchar(head.at(i));
        const bool lineEnd =
            c == '\n' || (c == '\r' && i + 1 < head.size() && head.at(i + 1) == '\n');
        if ((c < 0x20 && c != '\t' && !lineEnd) || c == 0x7F)
            return false;
    }
    return true;
}

} // namespace

std::optional<RelayRequest> readRelayRequest(const QByteArray& head)
{
    if (!holdsOnlyFieldText(head))
        return std::nullopt;
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3)
        return std::nullopt;
    RelayRequest request;
    request.method = requestLine.at(0);
    request.keepAlive = !requestLine.at(2).endsWith("1.0");
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "range")
            request.range = value;
        else if (name == "connection")
            request.keepAlive = value.toLower() != "close";
    }

    // "/<secret>/<origin index>/<path and query>"
    const QByteArray& target = requestLine.at(1);
    if (!target.startsWith('/'))
        return request;
    const qsizetype afterSecret = target.indexOf('/', 1);
    const qsizetype afterOrigin = afterSecret < 0 ? -1 : target.indexOf('/', afterSecret + 1);
    if (afterOrigin < 0)
        return request;
    request.secret = target.mid(1, afterSecret - 1);
    request.originIndex = originIndexOf(target.mid(afterSecret + 1, afterOrigin - afterSecret - 1));
    request.pathAndQuery = target.mid(afterOrigin);
    return request;
}
