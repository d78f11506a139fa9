/*
 * Turns the bytes of a request head into an HttpRequest or an HTTP error status, checking the
 * request line first and then searching the header lines.
 */
#include "http_request.h"

#include <QList>

std::variant<HttpRequest, int> parseRequestHead(QByteArrayView head)
{
    // Lines are split at LF; the CR left on each goes with trimmed().
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // Two spaces in a row make an empty fourth part, hence 400.
    if (requestLine.size() != 3 || requestLine[0].isEmpty())
        return 400;
    if (!requestLine[2].startsWith("HTTP/1."))
        return requestLine[2].startsWith("HTTP/") ? 505 : 400;

    HttpRequest request;
    request.method = requestLine[0];
    request.target = QUrl::fromEncoded(requestLine[1], QUrl::StrictMode);
    // Origin form ("/path?query") or, as a proxy would send it, absolute form.
    if (!request.target.isValid() || !request.target.path().startsWith(QLatin1Char('/')))
        return 400;
    if (!request.target.isRelative() && request.target.scheme() != QLatin1String("http"))
        return 400;

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        // A repeated header overwrites the earlier one, so the last counts.
        if (line.first(colon).trimmed().compare("authorization", Qt::CaseInsensitive) == 0)
            request.authorization = line.mid(colon + 1).trimmed();
    }
    return request;
}
