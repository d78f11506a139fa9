// What a program on this computer sends the loopback relay: request heads, cut where the relay
// cuts them (at each blank line, within the relay's 16 KiB). Whatever the bytes: the Range value,
// which goes on to the camera as a field of its own, holds no control character but tabs; and a
// request for a stream's address reads back the same when written again as the relay's own form.
#include "fuzz_support.h"
#include "net/relay_request.h"

namespace {

constexpr qsizetype longestHead = 16 * 1024;

QList<QByteArray> headsOf(QByteArrayView input)
{
    QList<QByteArray> heads;
    QByteArray head;
    for (qsizetype at = 0; at < input.size();) {
        const qsizetype newline = input.indexOf('\n', at);
        const qsizetype end = newline < 0 ? input.size() : newline + 1;
        const QByteArrayView line = input.sliced(at, end - at);
        head += line;
        at = end;
        if (head.size() >= longestHead)
            return heads;
        if (line == "\r\n" || line == "\n")
            heads << std::exchange(head, QByteArray());
    }
    if (!head.isEmpty())
        heads << head; // never handed over by the relay, but must not break the reader either
    return heads;
}

void checkRequest(const RelayRequest& request)
{
    for (const char c : request.range)
        fuzz::require((uchar(c) >= 0x20 && c != 0x7F) || c == '\t',
                      "the Range value holds no control character but tabs");
    fuzz::require(request.originIndex >= -1, "an origin index is -1 or one of the stream's");
    if (request.originIndex < 0)
        return;
    fuzz::require(request.pathAndQuery.startsWith('/'), "a path starts with a slash");
    QByteArray again = request.method + " /" + request.secret + '/' +
                       QByteArray::number(request.originIndex) + request.pathAndQuery +
                       " HTTP/1.1\r\n";
    if (!request.range.isEmpty())
        again += "Range: " + request.range + "\r\n";
    if (!request.keepAlive)
        again += "Connection: close\r\n";
    const std::optional<RelayRequest> read = readRelayRequest(again + "\r\n");
    fuzz::require(read && read->method == request.method && read->secret == request.secret &&
                      read->originIndex == request.originIndex &&
                      read->pathAndQuery == request.pathAndQuery && read->range == request.range &&
                      read->keepAlive == request.keepAlive,
                  "a request reads back the same when written again");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const QByteArray& head : headsOf(fuzz::bytesOf(data, size))) {
        if (const std::optional<RelayRequest> request = readRelayRequest(head))
            checkRequest(*request);
    }
    return 0;
}
