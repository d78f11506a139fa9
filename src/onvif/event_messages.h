#pragma once

#include "onvif/soap_envelope.h"
#include "onvif/soap_xml.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// The event service's operations as Varno calls them: a pull-point subscription to the motion
// topics, its PullMessages, Renew and Unsubscribe, the WS-Addressing blocks that pull points want
// with them, and what their answers give. Plain functions; any thread.
namespace OnvifMessages {

// The request Actions (WS-Addressing) of the operations below.
namespace EventAction {
inline const QString createPullPointSubscription = QStringLiteral(
    "http://www.onvif.org/ver10/events/wsdl/EventPortType/CreatePullPointSubscriptionRequest");
inline const QString pullMessages = QStringLiteral(
    "http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/PullMessagesRequest");
inline const QString renew =
    QStringLiteral("http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/RenewRequest");
inline const QString unsubscribe =
    QStringLiteral("http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/UnsubscribeRequest");
} // namespace EventAction

// The topics a motion subscription asks for, as its filter's ConcreteSet expression.
inline const QString motionTopicExpression =
    QStringLiteral("tns1:RuleEngine/CellMotionDetector/Motion|tns1:VideoSource/MotionAlarm");

// "PT120S": whole seconds, at least one.
QString durationText(std::chrono::milliseconds duration);

// At the event service.
BodyWriter createPullPointSubscription(std::chrono::milliseconds terminationTime);
// At the pull point.
BodyWriter pullMessages(std::chrono::milliseconds timeout, int messageLimit);
BodyWriter renew(std::chrono::milliseconds terminationTime);
BodyWriter unsubscribe();

// wsa:Action, wsa:MessageID and wsa:To, then the endpoint's reference parameters, each a block of
// its own marked as one. `to` is the address as the camera wrote it: some cameras tell their
// subscriptions apart by it.
HeaderWriter addressing(const QString& action, const QString& to,
                        const QList<XmlElement>& referenceParameters = {});

// A subscription's endpoint, from CreatePullPointSubscriptionResponse.
struct PullPoint
{
    QString address; // as written; OnvifClient::onDevice moves it onto the device
    QList<XmlElement> referenceParameters;
};
// None when the answer names no address.
std::optional<PullPoint> pullPoint(const XmlElement& answer);

// TerminationTime minus CurrentTime of a subscription's answer (created, renewed or pulled), both
// in the camera's clock, which may be hours off ours; none when either is missing or the
// termination is not after the current time.
std::optional<std::chrono::milliseconds> grantedTime(const XmlElement& answer);

// A motion property as one NotificationMessage reports it.
struct MotionMessage
{
    enum class Operation { initialized, changed, deleted };
    QString topic;  // without prefixes: "RuleEngine/CellMotionDetector/Motion"
    QString source; // the Source's SimpleItems, "Name=Value" joined by ";"
    Operation operation = Operation::changed;
    std::optional<bool> motion; // Data's IsMotion or State; none when it holds neither
};
// The messages of a PullMessagesResponse on the motion topics, in order; cameras that ignore the
// filter send others too, and those are left out.
QList<MotionMessage> motionMessages(const XmlElement& answer);

} // namespace OnvifMessages
