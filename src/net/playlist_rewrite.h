#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// Whether an answer is an HLS playlist, by its type or, for servers that call it anything, by
// the first bytes of its body. Pure; any thread.
bool isPlaylist(const QByteArray& contentType, const QByteArray& firstBytes);

// The playlist with every address it names (its URI lines and URI="..." attributes) resolved
// against `source`, where it was fetched from, and then given to `relayed`: its answer replaces
// the address, and none leaves it absolute as resolved. Lines and everything else stay as they
// were. Pure; any thread.
QByteArray rewritePlaylist(const QByteArray& playlist, const QUrl& source,
                           const std::function<std::optional<QUrl>(const QUrl&)>& relayed);

// What a media playlist says of its segments: the longest a segment may be
// (EXT-X-TARGETDURATION), and whether more are to come (neither EXT-X-ENDLIST nor a VOD playlist
// type). None for a master playlist or one without a target duration. Pure; any thread.
struct MediaPlaylistTiming
{
    std::chrono::milliseconds targetDuration{0};
    bool live = false;
};
std::optional<MediaPlaylistTiming> mediaPlaylistTiming(const QByteArray& playlist);

// "scheme://host:port" of an http(s) address, in lower case with the port its scheme implies
// written out: two addresses have the same key exactly when isSameOrigin holds for them.
QByteArray originKey(const QUrl& url);

// A playlist cut into the addresses it names (as rewritePlaylist finds them), each resolved
// against `source`, and the text around them, so that a caller can decide once per origin where
// its addresses go instead of once per address. Time and memory linear in the playlist's size.
// Pure; any thread.
class PlaylistAddresses
{
public:
    PlaylistAddresses(const QByteArray& playlist, const QUrl& source);

    // The origins (originKey) of the http(s) addresses, each once, in the order first named.
    const QList<QByteArray>& origins() const { return origins_; }

    // The playlist with each address on origins()[i] written as `prefixes[i]` followed by its
    // path and query (its fragment dropped) where that prefix is not empty, and every other
    // address as resolved. `prefixes` has one element per origin.
    QByteArray rewritten(const QList<QByteArray>& prefixes) const;

    // The playlist with each address replaced by what `replace` makes of it (resolved, its origin's
    // index in origins() or -1, and its path and query).
    using Replace = std::function<QByteArray(const QByteArray& resolved, int origin,
                                             const QByteArray& pathAndQuery)>;
    QByteArray rewritten(const Replace& replace) const;

private:
    struct Address
    {
        qsizetype from = 0; // what it replaces in the playlist
        qsizetype to = 0;
        int origin = -1;     // in origins_; -1 when no http(s) address
        QByteArray resolved; // absolute
        QByteArray pathAndQuery;
    };

    struct Resolution
    {
        QByteArray key; // empty when no http(s) address
        QByteArray resolved;
        QByteArray pathAndQuery;
    };

    void add(qsizetype from, qsizetype to);
    std::optional<Resolution> resolvedPlainly(const QByteArray& reference) const;
    int originIndex(const QByteArray& key);

    QByteArray playlist_;
    QUrl source_;
    // Where relative addresses resolve without QUrl: none when the source is not plain.
    std::optional<QByteArray> sourceOrigin_; // as written, user info included, as QUrl resolves
    QByteArray sourceKey_;
    QByteArray sourceDirectory_; // its path up to its last slash
    QList<Address> addresses_;
    QList<QByteArray> origins_;
    QHash<QByteArray, int> originIndexes_;
};
