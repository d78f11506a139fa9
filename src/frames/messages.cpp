#include "frames/messages.h"

#include <QCoreApplication>

namespace Messages {

QString noCameraAdded()
{
    return QCoreApplication::translate("Messages", "No camera added yet.");
}

QString addressNotValid()
{
    return QCoreApplication::translate("Messages", "The address is not valid.");
}

QString streamClosed()
{
    return QCoreApplication::translate("Messages", "The stream closed.");
}

QString responseNotAnImage()
{
    return QCoreApplication::translate("Messages", "The response is not an image.");
}

QString kindNotAvailable()
{
    return QCoreApplication::translate("Messages", "This camera kind is not available yet.");
}

QString stoppedSendingPictures()
{
    return QCoreApplication::translate("Messages", "The camera stopped sending pictures.");
}

QString retrying(const QString& message, int seconds)
{
    return message +
           QCoreApplication::translate("Messages", " Retrying in %1 s\u2026").arg(seconds);
}

} // namespace Messages
