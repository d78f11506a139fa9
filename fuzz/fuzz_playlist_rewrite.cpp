// A playlist as a camera, or a host it names, serves it to the relay. Whatever its bytes, every
// address it names (its URI lines and URI="..." attributes) comes out resolved exactly as QUrl
// resolves it against the playlist's address, under the origin QUrl gives it; the string joining
// of the common addresses must never send a segment somewhere else.
#include "fuzz_support.h"
#include "net/playlist_rewrite.h"

#include <QSet>

namespace {

// Where the playlist came from: the sources the relay meets, plain ones (joined as strings) and
// ones only QUrl resolves.
QUrl sourceOf(uint64_t seed)
{
    static const char* const sources[] = {
        "http://cam/live/index.m3u8",
        "https://viewer:pw@Cam.Local:8443/a/b/index.m3u8?session=1",
        "http://cam/a/../b/./index.m3u8",
        "http://127.0.0.1:5000",
        "http://cam/live%20now/index.m3u8",
        "http://[::1]:8123/api/hls/abc/master_playlist.m3u8",
    };
    return QUrl(QString::fromLatin1(sources[(seed >> 32) % std::size(sources)]));
}

// The addresses the playlist names, by the grammar the rewriter documents, before resolving.
QList<QByteArray> namedAddresses(const QByteArray& playlist)
{
    QList<QByteArray> named;
    for (QByteArray line : playlist.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        if (!line.startsWith('#')) {
            named << line.trimmed();
            continue;
        }
        for (qsizetype from = 0;;) {
            const qsizetype start = line.indexOf("URI=\"", from);
            const qsizetype close = start < 0 ? -1 : line.indexOf('"', start + 5);
            if (close < 0)
                break;
            named << line.mid(start + 5, close - start - 5).trimmed();
            from = close + 1;
        }
    }
    return named;
}

struct Resolved
{
    QByteArray resolved;
    QByteArray origin; // originKey, empty for an address that is not http(s)
    QByteArray pathAndQuery;
    bool operator==(const Resolved&) const = default;
};

// What QUrl makes of each address; none for those it cannot resolve, which stay as they are.
QList<Resolved> asQUrlResolves(const QList<QByteArray>& named, const QUrl& source)
{
    QList<Resolved> expected;
    for (const QByteArray& address : named) {
        const QUrl url = source.resolved(QUrl::fromEncoded(address));
        if (!url.isValid())
            continue;
        Resolved resolved{url.toEncoded(), {}, {}};
        const QString scheme = url.scheme().toLower();
        if ((scheme == u"http" || scheme == u"https") && !url.host().isEmpty()) {
            resolved.origin = originKey(url);
            resolved.pathAndQuery =
                url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
            if (!resolved.pathAndQuery.startsWith('/'))
                resolved.pathAndQuery.prepend('/');
        }
        expected << resolved;
    }
    return expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray playlist = fuzz::bytesOf(data, size).toByteArray();
    const QUrl source = sourceOf(fuzz::seedOf(playlist));
    isPlaylist(playlist.left(playlist.indexOf('\n')), playlist);

    const PlaylistAddresses addresses(playlist, source);
    const QList<QByteArray>& origins = addresses.origins();
    fuzz::require(QSet<QByteArray>(origins.cbegin(), origins.cend()).size() == origins.size(),
                  "each origin is named once");
    QList<Resolved> found;
    const QByteArray kept = addresses.rewritten([&](const QByteArray& resolved, int origin,
                                                    const QByteArray& pathAndQuery) {
        fuzz::require(origin >= -1 && origin < origins.size(), "an origin index is in range");
        found << Resolved{resolved, origin < 0 ? QByteArray() : origins.at(origin), pathAndQuery};
        return resolved;
    });
    const QList<Resolved> expected = asQUrlResolves(namedAddresses(playlist), source);
    for (qsizetype i = 0; i < std::min(found.size(), expected.size()); ++i) {
        if (found.at(i) == expected.at(i))
            continue;
        fuzz::fail(QStringLiteral("an address resolves to %1 (origin %2, %3), QUrl makes %4 "
                                  "(origin %5, %6) of it")
                       .arg(QString::fromLatin1(found.at(i).resolved),
                            QString::fromLatin1(found.at(i).origin),
                            QString::fromLatin1(found.at(i).pathAndQuery),
                            QString::fromLatin1(expected.at(i).resolved),
                            QString::fromLatin1(expected.at(i).origin),
                            QString::fromLatin1(expected.at(i).pathAndQuery)));
    }
    fuzz::require(found.size() == expected.size(), "every address QUrl resolves is rewritten");

    // Left absolute where no prefix is given, and as QUrl writes the address back.
    fuzz::require(addresses.rewritten(QList<QByteArray>(origins.size())) == kept,
                  "no prefix leaves every address as resolved");
    fuzz::require(rewritePlaylist(playlist, source, [](const QUrl& url) { return url; }) == kept,
                  "an address handed back unchanged is written as resolved");
    return 0;
}
