#pragma once

#include <QByteArray>
#include <QUrl>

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
