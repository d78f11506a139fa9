#pragma once

#include <QString>

// The sentences a stream shows the user when it cannot show a picture, in one place (the HTTP
// statuses have httpMessage). Pure: callable from any thread.
namespace Messages {

QString noCameraAdded();      // "No camera added yet."
QString addressNotValid();    // "The address is not valid."
QString streamClosed();       // "The stream closed."
QString responseNotAnImage(); // "The response is not an image."
// Local cameras. "No camera access. Add your user to the video group and log in again."
QString noCameraAccess();
QString noCameraConnected();  // "No camera is connected."
QString cameraNotConnected(); // "This camera is not connected."
// "The camera could not be opened: " followed by the capture library's description.
QString cameraNotOpened(const QString& description);
QString stoppedSendingPictures(); // "The camera stopped sending pictures."
// "The camera did not answer within <seconds> s."
QString didNotAnswerWithin(int seconds);
QString keyringDidNotAnswer(); // "The keyring did not answer."
// "The video player library could not be loaded: " followed by the loader's description.
QString playerNotLoaded(const QString& description);
// The camera presented another certificate than the one the user trusted.
QString certificateChanged(); // "The camera's certificate changed."
// "Varno could not open its local relay: " followed by the reason.
QString relayNotOpened(const QString& reason);
// "The camera redirected to an address that is not http or https."
QString redirectNotHttp();
// "The camera sent more than 16 MiB for one picture." (the ceiling in MiB)
QString pictureTooLarge(qint64 mebibytes);
// "This address sends a video stream, not a single picture. Choose "MJPEG stream (HTTP)" as the
// type."
QString streamNotPicture();
// "The server sent an answer larger than <N> MiB."
QString answerTooLarge(qint64 mebibytes);
// `message` followed by " Retrying in <seconds> s…", with a full stop between them when the
// message ends without one.
QString retrying(const QString& message, int seconds);

} // namespace Messages
