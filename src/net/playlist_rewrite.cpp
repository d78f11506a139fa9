#include "net/playlist_rewrite.h"

#include <QByteArrayView>

namespace {

constexpr QByteArrayView attributeStart = "URI=\"";

// Characters QUrl writes back as they came, in every part of an address: what needs no
// resolving beyond joining strings. Anything else (percent escapes, fragments, spaces, non-ASCII)
// is left to QUrl.
bool isPlainCharacter(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
    case '?':
        return true;
    default:
        return false;
    }
}

bool isPlain(QByteArrayView text)
{
    for (const char c : text) {
        if (!isPlainCharacter(c))
            return false;
    }
    return true;
}

// Whether a path has a "." or ".." segment, which resolving would remove.
bool hasDotSegment(QByteArrayView path)
{
    qsizetype start = 0;
    while (start <= path.size()) {
        qsizetype end = path.indexOf('/', start);
        if (end < 0)
            end = path.size();
        const QByteArrayView segment = path.sliced(start, end - start);
        if (segment == "." || segment == "..")
            return true;
        start = end + 1;
    }
    return false;
}

QByteArrayView pathOf(QByteArrayView pathAndQuery)
{
    const qsizetype query = pathAndQuery.indexOf('?');
    return query < 0 ? pathAndQuery : pathAndQuery.first(query);
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// One label of a host name as QUrl takes it: letters, digits and inner hyphens, at most 63. An
// "xn--" label is left to QUrl, which decodes it.
bool isLabel(QByteArrayView label)
{
    if (label.isEmpty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    if (label.size() >= 4 && label.first(4).compare("xn--", Qt::CaseInsensitive) == 0)
        return false;
    for (const char c : label) {
        if (!(isLetter(c) || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

// A host name QUrl writes back in lower case and nothing else. QUrl refuses a label that is empty
// or begins or ends with a hyphen, and reads a host of numbers as an IPv4 address ("127.1",
// "0x7f.1"): so the last label must begin with a letter. Not an IPv6 address either.
bool isHost(QByteArrayView host)
{
    for (qsizetype start = 0;;) {
        const qsizetype dot = host.indexOf('.', start);
        const qsizetype end = dot < 0 ? host.size() : dot;
        // An empty label too: no host, "a..b", and a trailing dot, which QUrl keeps.
        if (!isLabel(host.sliced(start, end - start)))
            return false;
        if (dot < 0)
            return isLetter(host.at(start));
        start = dot + 1;
    }
}

// A port as QUrl writes it back: decimal, no leading zero.
bool isPort(QByteArrayView port)
{
    if (port.isEmpty() || port.size() > 5 || port.front() == '0')
        return false;
    for (const char c : port) {
        if (c < '0' || c > '9')
            return false;
    }
    return port.toInt() <= 65535;
}

bool isHttp(const QString& scheme)
{
    return scheme == u"http" || scheme == u"https";
}

} // namespace

bool isPlaylist(const QByteArray& contentType, const QByteArray& firstBytes)
{
    const QByteArray type = contentType.left(contentType.indexOf(';')).trimmed().toLower();
    if (type == "application/vnd.apple.mpegurl" || type == "application/x-mpegurl" ||
        type == "audio/mpegurl" || type == "audio/x-mpegurl")
        return true;
    return firstBytes.trimmed().startsWith("#EXTM3U");
}

std::optional<MediaPlaylistTiming> mediaPlaylistTiming(const QByteArray& playlist)
{
    std::optional<double> target;
    bool ended = false;
    qsizetype start = 0;
    while (start < playlist.size()) {
        qsizetype end = playlist.indexOf('\n', start);
        if (end < 0)
            end = playlist.size();
        const QByteArrayView line = QByteArrayView(playlist).sliced(start, end - start).trimmed();
        start = end + 1;
        if (!line.startsWith("#EXT-X-"))
            continue;
        constexpr QByteArrayView targetTag = "#EXT-X-TARGETDURATION:";
        if (line.startsWith(targetTag)) {
            bool ok = false;
            const double seconds = line.sliced(targetTag.size()).toDouble(&ok);
            if (ok && seconds > 0 && seconds <= 3600)
                target = seconds;
        } else if (line == "#EXT-X-ENDLIST" || line == "#EXT-X-PLAYLIST-TYPE:VOD") {
            ended = true;
        }
    }
    if (!target)
        return std::nullopt;
    return MediaPlaylistTiming{std::chrono::milliseconds(qint64(*target * 1000)), !ended};
}

QByteArray originKey(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    QByteArray host = url.host(QUrl::FullyEncoded).toLower().toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    return scheme.toUtf8() + "://" + host + ':' +
           QByteArray::number(url.port(scheme == u"https" ? 443 : 80));
}

PlaylistAddresses::PlaylistAddresses(const QByteArray& playlist, const QUrl& source)
    : playlist_(playlist), source_(source)
{
    // Relative addresses are joined to the source as strings where that is what QUrl would make
    // of them: a plain http(s) source without dot segments.
    const QByteArray path = source.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority |
                                             QUrl::RemoveQuery | QUrl::RemoveFragment);
    const qsizetype lastSlash = path.lastIndexOf('/');
    if (isHttp(source.scheme()) && !source.host().isEmpty() && path.startsWith('/') &&
        isPlain(path) && !hasDotSegment(path)) {
        sourceOrigin_ =
            source.toEncoded(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
        sourceKey_ = originKey(source);
        sourceDirectory_ = path.left(lastSlash + 1);
    }

    const qsizetype size = playlist_.size();
    qsizetype lineStart = 0;
    while (lineStart < size) {
        qsizetype lineEnd = playlist_.indexOf('\n', lineStart);
        if (lineEnd < 0)
            lineEnd = size;
        qsizetype textEnd = lineEnd;
        if (textEnd > lineStart && playlist_.at(textEnd - 1) == '\r')
            --textEnd;
        const QByteArrayView text(playlist_.constData() + lineStart, textEnd - lineStart);
        if (!text.trimmed().isEmpty()) {
            if (text.front() != '#') {
                add(lineStart, textEnd);
            } else {
                qsizetype from = 0;
                while (true) {
                    const qsizetype start = text.indexOf(attributeStart, from);
                    if (start < 0)
                        break;
                    const qsizetype valueStart = start + attributeStart.size();
                    const qsizetype close = text.indexOf('"', valueStart);
                    if (close < 0)
                        break;
                    add(lineStart + valueStart, lineStart + close);
                    from = close + 1;
                }
            }
        }
        lineStart = lineEnd + 1;
    }
}

int PlaylistAddresses::originIndex(const QByteArray& key)
{
    const auto found = originIndexes_.constFind(key);
    if (found != originIndexes_.constEnd())
        return found.value();
    const int index = int(origins_.size());
    origins_.append(key);
    originIndexes_.insert(key, index);
    return index;
}

// The common addresses, resolved by joining strings; none for anything QUrl must look at.
std::optional<PlaylistAddresses::Resolution>
PlaylistAddresses::resolvedPlainly(const QByteArray& reference) const
{
    if (reference.isEmpty() || !isPlain(reference))
        return std::nullopt;
    qsizetype colon = -1;
    for (qsizetype i = 0; i < reference.size() && colon < 0; ++i) {
        const char c = reference.at(i);
        if (c == '/' || c == '?')
            break;
        if (c == ':')
            colon = i;
    }
    Resolution resolution;
    if (colon < 0) {
        if (!sourceOrigin_ || reference.startsWith('?') || reference.startsWith("//"))
            return std::nullopt;
        resolution.pathAndQuery =
            reference.startsWith('/') ? reference : sourceDirectory_ + reference;
        if (hasDotSegment(pathOf(resolution.pathAndQuery)))
            return std::nullopt;
        resolution.key = sourceKey_;
        resolution.resolved = *sourceOrigin_ + resolution.pathAndQuery;
        return resolution;
    }

    const QByteArray scheme = reference.first(colon).toLower();
    if ((scheme != "http" && scheme != "https") || !reference.sliced(colon).startsWith("://"))
        return std::nullopt;
    const qsizetype authorityStart = colon + 3;
    const qsizetype pathStart = reference.indexOf('/', authorityStart);
    if (pathStart < 0)
        return std::nullopt;
    const QByteArrayView authority(reference.constData() + authorityStart,
                                   pathStart - authorityStart);
    const qsizetype portColon = authority.indexOf(':');
    const QByteArrayView host = portColon < 0 ? authority : authority.first(portColon);
    const QByteArray port =
        portColon < 0 ? QByteArray() : authority.sliced(portColon + 1).toByteArray();
    if (!isHost(host) || (portColon >= 0 && !isPort(port)))
        return std::nullopt;
    resolution.pathAndQuery = reference.sliced(pathStart);
    if (hasDotSegment(pathOf(resolution.pathAndQuery)))
        return std::nullopt;
    const QByteArray origin = scheme + "://" + host.toByteArray().toLower();
    resolution.key =
        origin + ':' + (portColon < 0 ? QByteArray(scheme == "https" ? "443" : "80") : port);
    resolution.resolved =
        origin + (portColon < 0 ? QByteArray() : ':' + port) + resolution.pathAndQuery;
    return resolution;
}

void PlaylistAddresses::add(qsizetype from, qsizetype to)
{
    const QByteArray reference =
        QByteArrayView(playlist_.constData() + from, to - from).trimmed().toByteArray();
    std::optional<Resolution> resolution = resolvedPlainly(reference);
    if (!resolution) {
        const QUrl resolved = source_.resolved(QUrl::fromEncoded(reference));
        if (!resolved.isValid())
            return; // left as it is
        resolution.emplace();
        resolution->resolved = resolved.toEncoded();
        if (isHttp(resolved.scheme().toLower()) && !resolved.host().isEmpty()) {
            resolution->key = originKey(resolved);
            resolution->pathAndQuery = resolved.toEncoded(
                QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
            if (!resolution->pathAndQuery.startsWith('/'))
                resolution->pathAndQuery.prepend('/');
        }
    }
    Address address;
    address.from = from;
    address.to = to;
    address.origin = resolution->key.isEmpty() ? -1 : originIndex(resolution->key);
    address.resolved = std::move(resolution->resolved);
    address.pathAndQuery = std::move(resolution->pathAndQuery);
    addresses_.append(std::move(address));
}

QByteArray PlaylistAddresses::rewritten(const Replace& replace) const
{
    QByteArray out;
    out.reserve(playlist_.size() + playlist_.size() / 2);
    qsizetype at = 0;
    for (const Address& address : addresses_) {
        out.append(QByteArrayView(playlist_.constData() + at, address.from - at));
        out.append(replace(address.resolved, address.origin, address.pathAndQuery));
        at = address.to;
    }
    out.append(QByteArrayView(playlist_.constData() + at, playlist_.size() - at));
    return out;
}

QByteArray PlaylistAddresses::rewritten(const QList<QByteArray>& prefixes) const
{
    QByteArray out;
    out.reserve(playlist_.size() + playlist_.size() / 2);
    qsizetype at = 0;
    for (const Address& address : addresses_) {
        out.append(QByteArrayView(playlist_.constData() + at, address.from - at));
        if (address.origin >= 0 && !prefixes.at(address.origin).isEmpty())
            out.append(prefixes.at(address.origin)).append(address.pathAndQuery);
        else
            out.append(address.resolved);
        at = address.to;
    }
    out.append(QByteArrayView(playlist_.constData() + at, playlist_.size() - at));
    return out;
}

QByteArray rewritePlaylist(const QByteArray& playlist, const QUrl& source,
                           const std::function<std::optional<QUrl>(const QUrl&)>& relayed)
{
    return PlaylistAddresses(playlist, source)
        .rewritten([&](const QByteArray& resolved, int, const QByteArray&) {
            const QUrl url = QUrl::fromEncoded(resolved);
            const std::optional<QUrl> replacement = relayed(url);
            return replacement ? replacement->toEncoded() : resolved;
        });
}
