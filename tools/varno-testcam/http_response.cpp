/*
 * Builds the text of the camera's answers: a response head made from a status and a header list,
 * and two fixed HTML pages to send as bodies. The head ends with its blank line, so a caller
 * writes the body straight after it.
 */
#include "http_response.h"

#include <array>

QByteArray reasonPhrase(int status)
{
    // The length is spelled out, so a new entry needs a larger number here too.
    static constexpr std::array<std::pair<int, const char*>, 20> phrases{{
        {200, "OK"},
        {204, "No Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {304, "Not Modified"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {418, "I'm a teapot"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
    }};
    for (const auto& [code, phrase] : phrases) {
        if (code == status)
            return phrase;
    }
    // Codes missing from the table get a phrase by range: 599 gives "Server Error", 451 "Client
    // Error" and 299 "Status".
    return status >= 500 ? "Server Error" : status >= 400 ? "Client Error" : "Status";
}

QByteArray responseHead(int status, const HeaderList& headers)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                      "\r\nServer: varno-testcam\r\nConnection: close\r\n"
                      "Cache-Control: no-cache, no-store\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    // The last header line already ended in CRLF, so this second one makes the empty line that
    // ends the head.
    head += "\r\n";
    return head;
}

QByteArray indexPage()
{
    return QByteArrayLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>varno-testcam</title></head>\n"
        "<body>\n<h1>varno-testcam</h1>\n<ul>\n"
        "<li><a href=\"/stream.mjpeg\">/stream.mjpeg</a> (MJPEG stream)</li>\n"
        "<li><a href=\"/snapshot.jpg\">/snapshot.jpg</a> (one JPEG picture)</li>\n"
        "</ul>\n<img src=\"/stream.mjpeg\" alt=\"live stream\" style=\"max-width:100%\">\n"
        "</body></html>\n");
}

// The form posts to /login, which HttpSession answers with 405 because it serves GET and HEAD
// only.
QByteArray loginPage()
{
    return QByteArrayLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Camera login</title></head>\n"
        "<body>\n<h1>Camera login</h1>\n<form method=\"post\" action=\"/login\">\n"
        "<input name=\"user\" placeholder=\"User\"> <input name=\"password\" type=\"password\">\n"
        "<button>Sign in</button>\n</form>\n</body></html>\n");
}
