#include "base/messages.h"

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

QString noCameraAccess()
{
    return QCoreApplication::translate(
        "Messages", "No camera access. Add your user to the video group and log in again.");
}

QString noCameraConnected()
{
    return QCoreApplication::translate("Messages", "No camera is connected.");
}

QString cameraNotConnected()
{
    return QCoreApplication::translate("Messages", "This camera is not connected.");
}

QString playerNotLoaded(const QString& description)
{
    return QCoreApplication::translate("Messages",
                                       "The video player library could not be loaded: %1")
        .arg(description);
}

QString cameraNotOpened(const QString& description)
{
    return QCoreApplication::translate("Messages", "The camera could not be opened: %1")
        .arg(description);
}

QString stoppedSendingPictures()
{
    return QCoreApplication::translate("Messages", "The camera stopped sending pictures.");
}

QString didNotAnswerWithin(int seconds)
{
    return QCoreApplication::translate("Messages", "The camera did not answer within %1 s.")
        .arg(seconds);
}

QString keyringDidNotAnswer()
{
    return QCoreApplication::translate("Messages", "The keyring did not answer.");
}

QString relayNotOpened(const QString& reason)
{
    return QCoreApplication::translate("Messages", "Varno could not open its local relay: ") +
           reason;
}

QString certificateChanged()
{
    return QCoreApplication::translate("Messages", "The camera's certificate changed.");
}

QString redirectNotHttp()
{
    return QCoreApplication::translate(
        "Messages", "The camera redirected to an address that is not http or https.");
}

QString pictureTooLarge(qint64 mebibytes)
{
    return QCoreApplication::translate("Messages",
                                       "The camera sent more than %1 MiB for one picture.")
        .arg(mebibytes);
}

QString streamNotPicture()
{
    return QCoreApplication::translate("Messages",
                                       "This address sends a video stream, not a single picture. "
                                       "Choose \"MJPEG stream (HTTP)\" as the type.");
}

QString answerTooLarge(qint64 mebibytes)
{
    return QCoreApplication::translate("Messages", "The server sent an answer larger than %1 MiB.")
        .arg(mebibytes);
}

QString retrying(const QString& message, int seconds)
{
    // Platform descriptions often end without a full stop ("Connection refused"); the retry
    // sentence must not run on from them.
    QString sentence = message.trimmed();
    if (!sentence.isEmpty() && !QStringView(u".!?\u2026").contains(sentence.back()))
        sentence += u'.';
    return QCoreApplication::translate("Messages", "%1 Retrying in %2 s\u2026")
        .arg(sentence, QString::number(seconds));
}

} // namespace Messages
