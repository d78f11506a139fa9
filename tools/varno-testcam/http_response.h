#pragma once

#include <QByteArray>
#include <QList>
#include <utility>

// Building blocks of the camera's answers. Pure functions, any thread.

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// "OK", "Not Found", ...; a generic phrase for codes without a well-known one.
QByteArray reasonPhrase(int status);

// Status line, the given headers, "Connection: close", no caching, and the blank line.
QByteArray responseHead(int status, const HeaderList& headers);

// The page at "/": links to both pictures and a live view of the stream.
QByteArray indexPage();

// What a camera serves instead of pictures when it wants a browser: a login page.
QByteArray loginPage();
