#pragma once

#include "base/delay.h"
#include "onvif/event_messages.h"
#include "onvif/onvif_client.h"
#include "sources/camera_source.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Listens to one ONVIF camera's event service for motion: GetServices (GetCapabilities where the
// camera lacks it) finds the event service, CreatePullPointSubscription subscribes to the motion
// topics (tns1:RuleEngine/CellMotionDetector/Motion, tns1:VideoSource/MotionAlarm) for
// terminationTime, PullMessages (Timeout pullTimeout, at most 10 messages) asks again and again,
// and Renew goes before the termination time. A message counts when its IsMotion or State item
// turns true: from false, or in a Changed message of a source not heard of before (an Initialized
// one only tells what already is, as every fresh subscription does). Cameras drop subscriptions
// silently: a fault, a refused request or a failed renewal subscribes afresh (at once when the
// subscription had worked, else after the back-off); a camera that does not answer is tried
// again as streams are (backOffDelay), at once on retryNow(). A camera
// without an event service, or one that refuses the password, is asked again only on retryNow().
//
// Every request goes to the device's own host and port (OnvifClient), signed with the user name
// and password of the camera's address, so they never reach another host. The camera must have
// an onvif link in use (CameraSource::onvifInUse); without one nothing is sent, and it fails as a
// camera without event service. Pull-point requests carry WS-Addressing (Action, To, the
// subscription's reference parameters), which many cameras want. The renewal goes renewAhead
// before the time the camera granted, counted from its own CurrentTime and TerminationTime.
//
// GUI thread. shutDown() ends the subscription (Unsubscribe) and deletes the object once the
// camera has answered, or not within OnvifClient::answerTimeout.
class MotionEvents : public QObject
{
    Q_OBJECT

public:
    // A camera that answers PullMessages at once with nothing, whatever Timeout it was asked
    // for, is asked again after this: not in a loop as fast as the network goes.
    static constexpr std::chrono::milliseconds emptyAnswerPause{1000};

    struct Options
    {
        DelayFactory delays = realDelays();
        std::chrono::milliseconds terminationTime{120000};
        std::chrono::milliseconds pullTimeout{30000};
        // How long before the termination time the subscription is renewed.
        std::chrono::milliseconds renewAhead{20000};
    };

    MotionEvents(const CameraSource& camera, Options options, QObject* parent = nullptr);
    ~MotionEvents() override;

    // Unsubscribes, then deletes this object (it leaves its parent). Nothing is reported after it.
    void shutDown();

    // A camera waiting for its next try is asked now, its back-off from the start.
    void retryNow();

    // Whether a subscription stands.
    bool isListening() const;
    // Why it cannot listen ("The camera has no event service.", "The camera refused the user name
    // or password.", "The camera did not answer.", or onvifFailureText's sentence for an answer
    // that is no ONVIF one); none while it listens or subscribes for the first time.
    std::optional<QString> failure() const;

Q_SIGNALS:
    void motion();
    // isListening or failure changed.
    void stateChanged();

private:
    enum class Phase {
        starting,  // reading the clock, finding the event service, subscribing
        listening, // a subscription stands
        waiting,   // for the next try after a failure (backOffDelay)
        stopped,   // until retryNow(): no event service, or the password refused
    };
    using Outcome = OnvifClient::Result::Outcome;
    // A handler for answers of the present attempt; those of an attempt given up are dropped.
    using Handler = std::function<void(const OnvifClient::Result& result)>;

    // The camera's onvif link is in use.
    bool linked() const;
    void start();
    void findService();
    void askCapabilities(bool servicesAnswered);
    void subscribe();
    void listen(const OnvifMessages::PullPoint& point, const OnvifClient::Result& result);
    void pull();
    void pulled(const OnvifClient::Result& result, const QElapsedTimer& sent);
    void renewAfter(std::optional<std::chrono::milliseconds> granted);
    void renew();
    // False when a handler of motion() shut this down (or deleted it).
    bool read(const QList<OnvifMessages::MotionMessage>& messages);
    void proven();
    void subscribeAfresh(Outcome outcome);
    void fail(Outcome outcome);
    void stop(const QString& failure);
    void setState(Phase phase, std::optional<QString> failure);
    void endAttempt();
    OnvifClient::Done current(Handler handler);
    // The pull point's address on the device, and the options of a call to it.
    QUrl pullPointUrl() const;
    OnvifClient::CallOptions
    atPullPoint(const QString& action,
                std::chrono::milliseconds answerTime = OnvifClient::answerTimeout) const;

    Options options_;
    OnvifClient client_;
    Phase phase_ = Phase::starting;
    std::optional<QString> failure_;
    int failures_ = 0;    // in a row, since a subscription last proved itself
    bool proven_ = false; // the subscription brought an answer, or stood until its renewal
    quint64 attempt_ = 0;
    std::optional<QUrl> events_; // the event service, once found
    std::optional<OnvifMessages::PullPoint> pullPoint_;
    std::optional<OnvifClient::CallId> pull_;
    std::unique_ptr<PendingDelay> renewal_;
    std::unique_ptr<PendingDelay> wait_;  // the next try, or the next pull after an empty answer
    QHash<QString, bool> motionBySource_; // topic and source → its motion, as last told
    bool shuttingDown_ = false;
};
