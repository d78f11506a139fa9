#include "net/playlist_rewrite.h"

#include <QList>
#include <QRegularExpression>

namespace {

QByteArray rewritten(const QByteArray& address, const QUrl& source,
                     const std::function<std::optional<QUrl>(const QUrl&)>& relayed)
{
    const QUrl resolved = source.resolved(QUrl::fromEncoded(address.trimmed()));
    if (!resolved.isValid())
        return address;
    return relayed(resolved).value_or(resolved).toEncoded();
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

QByteArray rewritePlaylist(const QByteArray& playlist, const QUrl& source,
                           const std::function<std::optional<QUrl>(const QUrl&)>& relayed)
{
    static const QRegularExpression attribute(QStringLiteral("URI=\"([^\"]*)\""));
    QList<QByteArray> lines = playlist.split('\n');
    for (QByteArray& line : lines) {
        const bool carriageReturn = line.endsWith('\r');
        const QByteArray text = carriageReturn ? line.chopped(1) : line;
        if (text.trimmed().isEmpty())
            continue;
        QByteArray result;
        if (!text.startsWith('#')) {
            result = rewritten(text, source, relayed);
        } else {
            const QString tag = QString::fromUtf8(text);
            QString out;
            qsizetype last = 0;
            for (const QRegularExpressionMatch& match : attribute.globalMatch(tag)) {
                out += tag.mid(last, match.capturedStart(1) - last);
                out += QString::fromUtf8(rewritten(match.captured(1).toUtf8(), source, relayed));
                last = match.capturedEnd(1);
            }
            out += tag.mid(last);
            result = out.toUtf8();
        }
        line = carriageReturn ? result + '\r' : result;
    }
    return lines.join('\n');
}
