#pragma once

#include <QCoreApplication>
#include <QString>

#include <utility>
#include <variant>

namespace HomeAssistant {

// Why an operation produced no value. Its description is what the user is shown, unchanged.
// Plain value; any thread.
class Error
{
public:
    // One of this client's own sentences (see Failure below).
    static Error failure(QString sentence) { return Error(std::move(sentence), true); }
    // An error of the platform (network, TLS, WebSocket, JSON) with the platform's own text.
    static Error platform(QString description) { return Error(std::move(description), false); }

    const QString& errorDescription() const { return description_; }
    bool isFailure() const { return failure_; }

    bool operator==(const Error&) const = default;

private:
    Error(QString description, bool failure)
        : description_(std::move(description)), failure_(failure)
    {
    }

    QString description_;
    bool failure_;
};

// The sentences of this client's own failures.
namespace Failure {
inline QString invalidAddress()
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings, also beside the menu of Home Assistant's cameras.
    return QCoreApplication::translate("Messages", "The Home Assistant address is not valid.");
}
inline QString tokenNeeded()
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings.
    return QCoreApplication::translate("Messages", "A Home Assistant token is needed.");
}
inline QString rejectedToken()
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings.
    return QCoreApplication::translate("Messages", "Home Assistant rejected the token.");
}
// The alert listener's words for the same refusal.
inline QString refusedToken()
{
    //: Failure text under the Alerts section of a Home Assistant camera's page in the settings.
    return QCoreApplication::translate("Messages", "Home Assistant refused the token.");
}
// Home Assistant answered "subscribe_entities" unsuccessfully and gave no reason.
inline QString subscriptionRefused()
{
    //: Failure text under the Alerts section of a Home Assistant camera's page in the settings.
    //: Entities: Home Assistant's word for its sensors and devices.
    return QCoreApplication::translate("Messages",
                                       "Home Assistant did not let Varno listen to its entities.");
}
inline QString noLiveStream()
{
    //: Failure text over the camera's picture in the popup and on the camera's page in the
    //: settings.
    return QCoreApplication::translate(
        "Messages", "Home Assistant did not provide a live stream for this camera.");
}
} // namespace Failure

// A value or the error that stands in its place. Plain value; any thread.
template <typename T> class Result
{
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    // Only when ok().
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    // Only when !ok().
    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

} // namespace HomeAssistant
