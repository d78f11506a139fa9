#include "onvif/motion_events.h"

#include "onvif/camera_setup.h"
#include "onvif/onvif_login.h"
#include "onvif/onvif_messages.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace {

constexpr int messageLimit = 10;

QString noEventServiceText()
{
    //: Failure text under the Alerts section of a camera added from the network: the camera
    //: cannot report motion.
    return QCoreApplication::translate("MotionEvents", "The camera has no event service.");
}

QUrl deviceOf(const CameraSource& camera)
{
    const OnvifLink* link = camera.onvifInUse();
    return link ? QUrl(link->device, QUrl::StrictMode) : QUrl();
}

} // namespace

MotionEvents::MotionEvents(const CameraSource& camera, Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)),
      client_(deviceOf(camera), onvifLogin(camera).user, onvifLogin(camera).password,
              options_.delays)
{
    // An address moved to another host must not take its password to the device it left.
    if (!linked()) {
        phase_ = Phase::stopped;
        failure_ = noEventServiceText();
        return;
    }
    start();
}

MotionEvents::~MotionEvents() = default;

bool MotionEvents::isListening() const
{
    return phase_ == Phase::listening;
}

std::optional<QString> MotionEvents::failure() const
{
    return failure_;
}

void MotionEvents::retryNow()
{
    if (shuttingDown_ || (phase_ != Phase::waiting && phase_ != Phase::stopped) || !linked())
        return;
    failures_ = 0;
    start();
}

void MotionEvents::shutDown()
{
    if (shuttingDown_)
        return;
    shuttingDown_ = true;
    setParent(nullptr);
    if (!pullPoint_) {
        endAttempt();
        deleteLater();
        return;
    }
    const QUrl pullPoint = pullPointUrl();
    OnvifClient::CallOptions options = atPullPoint(OnvifMessages::EventAction::unsubscribe);
    endAttempt();
    // Cameras keep a few subscriptions at a time: this one is given back at once instead of
    // lapsing at its termination time.
    client_.call(pullPoint, OnvifMessages::unsubscribe(), std::move(options),
                 [this](const OnvifClient::Result&) { deleteLater(); });
}

bool MotionEvents::linked() const
{
    return client_.device().isValid() && !client_.device().host().isEmpty();
}

OnvifClient::Done MotionEvents::current(Handler handler)
{
    return [this, attempt = attempt_, handler = std::move(handler)](const OnvifClient::Result& r) {
        if (attempt == attempt_ && !shuttingDown_)
            handler(r);
    };
}

QUrl MotionEvents::pullPointUrl() const
{
    return client_.onDevice(QUrl(pullPoint_->address, QUrl::StrictMode));
}

OnvifClient::CallOptions MotionEvents::atPullPoint(const QString& action,
                                                   std::chrono::milliseconds answerTime) const
{
    return {.header = OnvifMessages::addressing(action, pullPoint_->address,
                                                pullPoint_->referenceParameters),
            .answerTime = answerTime};
}

void MotionEvents::endAttempt()
{
    ++attempt_;
    if (pull_)
        client_.drop(*pull_);
    pull_.reset();
    renewal_.reset();
    wait_.reset();
    pullPoint_.reset();
}

void MotionEvents::setState(Phase phase, std::optional<QString> failure)
{
    const bool wasListening = isListening();
    const std::optional<QString> hadFailure = failure_;
    phase_ = phase;
    failure_ = std::move(failure);
    if (!shuttingDown_ && (wasListening != isListening() || hadFailure != failure_))
        Q_EMIT stateChanged();
}

void MotionEvents::start()
{
    endAttempt();
    setState(Phase::starting, failure_);
    // The clock is read again on every try: a camera that was away may have come back with its
    // clock reset.
    client_.readClock(current([this](const OnvifClient::Result& clock) {
        // A camera that refuses its clock to strangers is still asked with ours.
        if (clock.outcome == Outcome::noAnswer)
            fail(clock.outcome);
        else if (events_)
            subscribe();
        else
            findService();
    }));
}

void MotionEvents::findService()
{
    client_.call(client_.device(), OnvifMessages::getServices(),
                 current([this](const OnvifClient::Result& services) {
                     if (services.outcome == Outcome::refused ||
                         services.outcome == Outcome::noAnswer) {
                         fail(services.outcome);
                         return;
                     }
                     const bool answered = services.outcome == Outcome::answered;
                     const QUrl events =
                         answered ? OnvifMessages::fromServices(services.answer).events : QUrl();
                     if (events.isEmpty()) {
                         askCapabilities(answered);
                         return;
                     }
                     events_ = events;
                     subscribe();
                 }));
}

void MotionEvents::askCapabilities(bool servicesAnswered)
{
    client_.call(client_.device(), OnvifMessages::getCapabilities(),
                 current([this, servicesAnswered](const OnvifClient::Result& capabilities) {
                     const bool answered = capabilities.outcome == Outcome::answered;
                     const QUrl events =
                         answered ? OnvifMessages::fromCapabilities(capabilities.answer).events
                                  : QUrl();
                     if (!events.isEmpty()) {
                         events_ = events;
                         subscribe();
                     } else if (answered ||
                                (servicesAnswered && capabilities.outcome == Outcome::notOnvif)) {
                         stop(noEventServiceText());
                     } else {
                         fail(capabilities.outcome);
                     }
                 }));
}

void MotionEvents::subscribe()
{
    const QString address = events_->toString();
    client_.call(
        *events_, OnvifMessages::createPullPointSubscription(options_.terminationTime),
        {.header = OnvifMessages::addressing(
             OnvifMessages::EventAction::createPullPointSubscription, address)},
        current([this](const OnvifClient::Result& result) {
            const std::optional<OnvifMessages::PullPoint> point =
                result.outcome == Outcome::answered ? OnvifMessages::pullPoint(result.answer)
                                                    : std::nullopt;
            if (point && QUrl(point->address, QUrl::StrictMode).isValid())
                listen(*point, result);
            else
                fail(result.outcome == Outcome::answered ? Outcome::notOnvif : result.outcome);
        }));
}

void MotionEvents::listen(const OnvifMessages::PullPoint& point, const OnvifClient::Result& result)
{
    pullPoint_ = point;
    proven_ = false;
    setState(Phase::listening, std::nullopt);
    renewAfter(OnvifMessages::grantedTime(result.answer));
    pull();
}

void MotionEvents::renewAfter(std::optional<std::chrono::milliseconds> granted)
{
    // The camera's own times tell how long it grants (its clock may be hours off ours, but not
    // its count of seconds); more than asked is not counted on.
    const std::chrono::milliseconds lifetime =
        std::min(granted.value_or(options_.terminationTime), options_.terminationTime);
    const std::chrono::milliseconds wait = std::max(lifetime - options_.renewAhead, lifetime / 2);
    renewal_ = options_.delays(wait, [this] { renew(); });
}

void MotionEvents::renew()
{
    // It has stood its time.
    proven();
    client_.call(pullPointUrl(), OnvifMessages::renew(options_.terminationTime),
                 atPullPoint(OnvifMessages::EventAction::renew),
                 current([this](const OnvifClient::Result& result) {
                     if (result.outcome == Outcome::answered)
                         renewAfter(OnvifMessages::grantedTime(result.answer));
                     else
                         subscribeAfresh(result.outcome);
                 }));
}

void MotionEvents::pull()
{
    QElapsedTimer sent;
    sent.start();
    pull_ = client_.call(
        pullPointUrl(), OnvifMessages::pullMessages(options_.pullTimeout, messageLimit),
        // The camera holds the answer for up to the Timeout asked for.
        atPullPoint(OnvifMessages::EventAction::pullMessages,
                    options_.pullTimeout + OnvifClient::answerTimeout),
        current([this, sent](const OnvifClient::Result& result) { pulled(result, sent); }));
}

void MotionEvents::pulled(const OnvifClient::Result& result, const QElapsedTimer& sent)
{
    pull_.reset();
    if (result.outcome != Outcome::answered) {
        subscribeAfresh(result.outcome);
        return;
    }
    proven();
    if (!read(OnvifMessages::motionMessages(result.answer)))
        return;
    if (!result.answer.child(u"NotificationMessage") && sent.elapsed() < emptyAnswerPause.count())
        wait_ = options_.delays(emptyAnswerPause, [this] { pull(); });
    else
        pull();
}

bool MotionEvents::read(const QList<OnvifMessages::MotionMessage>& messages)
{
    using Operation = OnvifMessages::MotionMessage::Operation;
    const QPointer<MotionEvents> alive(this);
    for (const OnvifMessages::MotionMessage& message : messages) {
        const QString key = message.topic + u'\n' + message.source;
        if (message.operation == Operation::deleted) {
            motionBySource_.remove(key);
            continue;
        }
        if (!message.motion)
            continue;
        const auto known = motionBySource_.constFind(key);
        const std::optional<bool> before =
            known == motionBySource_.cend() ? std::nullopt : std::optional<bool>(*known);
        motionBySource_.insert(key, *message.motion);
        const bool turned = *message.motion && before != true &&
                            (before.has_value() || message.operation == Operation::changed);
        if (turned) {
            Q_EMIT motion();
            // A handler may have shut this down.
            if (!alive || shuttingDown_)
                return false;
        }
    }
    return true;
}

void MotionEvents::proven()
{
    proven_ = true;
    failures_ = 0;
}

void MotionEvents::subscribeAfresh(Outcome outcome)
{
    // The camera forgot a subscription that worked, or was away: a new one, at once. One lost
    // before it brought anything counts as a failure: a pull point that always faults must not
    // turn into a loop of subscriptions as fast as the network goes.
    if (proven_)
        start();
    else
        fail(outcome);
}

void MotionEvents::fail(Outcome outcome)
{
    if (outcome == Outcome::refused) {
        // Trying a wrong password again and again could lock the camera's account.
        stop(onvifFailureText(outcome));
        return;
    }
    endAttempt();
    ++failures_;
    setState(Phase::waiting, onvifFailureText(outcome));
    wait_ = options_.delays(backOffDelay(failures_), [this] { start(); });
}

void MotionEvents::stop(const QString& failure)
{
    endAttempt();
    setState(Phase::stopped, failure);
}
