#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QUrl>

#include <variant>

// The parts of an HTTP/1.x request head that the camera looks at. Plain values, any thread.
struct HttpRequest
{
    QByteArray method;
    QUrl target; // path and query
    QByteArray authorization;
};

// Largest request head accepted (the request line and headers, up to the blank line).
inline constexpr qsizetype maxRequestHead = 16 * 1024;

// Parses `head`, the bytes before the blank line. Gives the request, or the HTTP status to
// answer: 400 for a malformed head, 505 for a version other than HTTP/1.x.
std::variant<HttpRequest, int> parseRequestHead(QByteArrayView head);
