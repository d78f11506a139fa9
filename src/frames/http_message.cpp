#include "frames/http_message.h"

#include <QCoreApplication>

QString httpMessage(int status)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("Messages", text); };
    switch (status) {
    case 401:
    case 403:
        return tr("Not authorized (HTTP %1). A token or username/password is needed.").arg(status);
    case 404:
        return tr("Address not found (HTTP 404).");
    case 502:
    case 503:
    case 504:
        return tr("The server is up but cannot reach the camera (HTTP %1). Its camera service may "
                  "have stopped.")
            .arg(status);
    default:
        return tr("The server returned an error (HTTP %1).").arg(status);
    }
}
