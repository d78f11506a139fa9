#include "base/messages.h"

#include <QCoreApplication>

namespace Messages {

QString noCameraAdded()
{
    //: Shown in the popup before any camera is set up.
    return QCoreApplication::translate("Messages", "No camera added yet.");
}

QString addressNotValid()
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings: the typed address cannot be read.
    return QCoreApplication::translate("Messages", "The address is not valid.");
}

QString streamClosed()
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings: the camera ended the stream.
    return QCoreApplication::translate("Messages", "The stream closed.");
}

QString responseNotAnImage()
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings: the answer was not a JPEG picture.
    return QCoreApplication::translate("Messages", "The response is not an image.");
}

QString noCameraAccess()
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings, for a camera on this computer. "video group" is the Unix group of that name; keep
    //: it as the system calls it.
    return QCoreApplication::translate(
        "Messages", "No camera access. Add your user to the video group and log in again.");
}

QString noCameraConnected()
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings: this computer has no camera at all.
    return QCoreApplication::translate("Messages", "No camera is connected.");
}

QString cameraNotConnected()
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings: the chosen camera on this computer is unplugged.
    return QCoreApplication::translate("Messages", "This camera is not connected.");
}

QString playerNotLoaded(const QString& description)
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings. %1: the system's own reason, in its words.
    return QCoreApplication::translate("Messages",
                                       "The video player library could not be loaded: %1")
        .arg(description);
}

QString cameraNotOpened(const QString& description)
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings, for a camera on this computer. %1: the system's own reason, in its words.
    return QCoreApplication::translate("Messages", "The camera could not be opened: %1")
        .arg(description);
}

QString stoppedSendingPictures()
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings.
    return QCoreApplication::translate("Messages", "The camera stopped sending pictures.");
}

QString didNotAnswerWithin(int seconds)
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings. %1: a number of seconds.
    return QCoreApplication::translate("Messages", "The camera did not answer within %1 s.")
        .arg(seconds);
}

QString keyringDidNotAnswer()
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings: the desktop's password store (keyring) holding the camera's token did not answer.
    return QCoreApplication::translate("Messages", "The keyring did not answer.");
}

QString relayNotOpened(const QString& reason)
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings; %1: the system's own reason. The relay is Varno's own small server on this
    //: computer that passes video streams to the player.
    return QCoreApplication::translate("Messages", "Varno could not open its local relay: %1")
        .arg(reason);
}

QString certificateChanged()
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings: the HTTPS certificate is another than the one the user trusted.
    return QCoreApplication::translate("Messages", "The camera's certificate changed.");
}

QString redirectNotHttp()
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings.
    return QCoreApplication::translate(
        "Messages", "The camera redirected to an address that is not http or https.");
}

QString pictureTooLarge(qint64 mebibytes)
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings. %1: a number of mebibytes.
    return QCoreApplication::translate("Messages",
                                       "The camera sent more than %1 MiB for one picture.")
        .arg(mebibytes);
}

QString streamNotPicture()
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings. The quoted name is the camera type as the settings' Type menu shows it (context
    //: Kinds).
    return QCoreApplication::translate("Messages",
                                       "This address sends a video stream, not a single picture. "
                                       "Choose \"MJPEG stream (HTTP)\" as the type.");
}

QString answerTooLarge(qint64 mebibytes)
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings. %1: a number of mebibytes.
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
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings, while Varno waits to try again. %1: the failure sentence, %2: seconds. Keep " s…"
    //: after %2: the number and its unit are kept on one line.
    return QCoreApplication::translate("Messages", "%1 Retrying in %2 s\u2026")
        .arg(sentence, QString::number(seconds));
}

} // namespace Messages
