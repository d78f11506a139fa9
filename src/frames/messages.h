#pragma once

#include <QString>

// The sentences a stream shows the user when it cannot show a picture, in one place (the HTTP
// statuses have httpMessage). Pure: callable from any thread.
namespace Messages {

QString noCameraAdded();      // "No camera added yet."
QString addressNotValid();    // "The address is not valid."
QString streamClosed();       // "The stream closed."
QString responseNotAnImage(); // "The response is not an image."
QString kindNotAvailable();   // "This camera kind is not available yet."
// `message` followed by " Retrying in <seconds> s…", with a full stop between them when the
// message ends without one.
QString retrying(const QString& message, int seconds);

} // namespace Messages
