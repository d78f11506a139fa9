#include "frames/http_message.h"

#include <QCoreApplication>

QString httpMessage(int status)
{
    switch (status) {
    case 401:
    case 403:
        //: Failure text over the camera's picture in the popup and on the camera's page in the
        //: settings. %1: the HTTP status number (401 or 403).
        return QCoreApplication::translate(
                   "Messages", "Not authorized (HTTP %1). A token or username/password is needed.")
            .arg(status);
    case 404:
        //: Failure text over the camera's picture in the popup and on the camera's page in the
        //: settings.
        return QCoreApplication::translate("Messages", "Address not found (HTTP 404).");
    case 502:
    case 503:
    case 504:
        //: Failure text over the camera's picture in the popup and on the camera's page in the
        //: settings: a proxy or hub answers, the camera behind it does not. %1: the HTTP status.
        return QCoreApplication::translate("Messages",
                                           "The server is up but cannot reach the camera (HTTP "
                                           "%1). Its camera service may have stopped.")
            .arg(status);
    default:
        //: Failure text over the camera's picture in the popup and on the camera's page in the
        //: settings. %1: the HTTP status number.
        return QCoreApplication::translate("Messages", "The server returned an error (HTTP %1).")
            .arg(status);
    }
}
