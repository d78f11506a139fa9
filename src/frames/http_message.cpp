#include "frames/http_message.h"

QString httpMessage(int status)
{
    switch (status) {
    case 401:
    case 403:
        return QStringLiteral("Not authorized (HTTP %1). A token or username/password is needed.")
            .arg(status);
    case 404:
        return QStringLiteral("Address not found (HTTP 404).");
    case 502:
    case 503:
    case 504:
        return QStringLiteral("The server is up but cannot reach the camera (HTTP %1). Its camera "
                              "service may have stopped.")
            .arg(status);
    default:
        return QStringLiteral("The server returned an error (HTTP %1).").arg(status);
    }
}
