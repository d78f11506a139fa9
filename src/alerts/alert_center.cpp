#include "alerts/alert_center.h"

#include "base/messages.h"
#include "net/certificate_trust.h"
#include "onvif/motion_events.h"
#include "platform/connectivity_events.h"
#include "platform/desktop_notifications.h"
#include "sources/keychain.h"
#include "sources/source_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace {

// What a notification says for a camera's own motion: the word a motion sensor's says.
QString cameraMotionText()
{
    return HomeAssistant::alertText({{}, {}, QStringLiteral("motion")});
}

} // namespace

struct AlertCenter::Watch
{
    std::unique_ptr<HomeAssistant::EntityWatch> watch;
    QList<QUuid> cameras;
};

struct AlertCenter::CameraState
{
    std::optional<std::chrono::steady_clock::time_point> lastAlert;
    uint notification = 0; // the one a new alert replaces
    QPointer<AlertPicture> picture;
};

AlertCenter::AlertCenter(SourceStore& store, Options options, QObject* parent)
    : QObject(parent), store_(store), options_(std::move(options))
{
    if (!options_.makeWatch) {
        options_.makeWatch = [delays = options_.delays](const QUrl& base, const QString& token,
                                                        const QStringList& entities,
                                                        std::shared_ptr<CertificateTrust> trust) {
            HomeAssistant::EntityWatch::Options watchOptions;
            watchOptions.delays = delays;
            watchOptions.trust = std::move(trust);
            return std::make_unique<HomeAssistant::EntityWatch>(base, token, entities,
                                                                std::move(watchOptions));
        };
    }
    if (!options_.makeMotion) {
        options_.makeMotion = [delays = options_.delays](const CameraSource& camera) {
            MotionEvents::Options motionOptions;
            motionOptions.delays = delays;
            return new MotionEvents(camera, motionOptions);
        };
    }
    connect(&store_, &SourceStore::sourcesChanged, this, &AlertCenter::scheduleFollow);
    connect(Keychain::Events::instance(), &Keychain::Events::answeringAgain, this,
            &AlertCenter::scheduleFollow);
    connect(options_.notifications, &DesktopNotifications::actionInvoked, this,
            &AlertCenter::actionInvoked);
    if (options_.connectivity) {
        connect(options_.connectivity.get(), &ConnectivityEvents::cameBack, this, [this] {
            for (const auto& [key, watch] : watches_)
                watch->watch->retryNow();
            for (const auto& [id, motion] : motions_) {
                if (motion)
                    motion->retryNow();
            }
        });
    }
    follow();
}

AlertCenter::~AlertCenter()
{
    shutDown();
}

void AlertCenter::shutDown(std::chrono::milliseconds wait)
{
    shutDown_ = true;
    followWait_.reset();
    QList<QPointer<MotionEvents>> ending;
    for (const auto& [id, motion] : motions_) {
        if (motion) {
            motion->shutDown();
            ending.append(motion);
        }
    }
    motions_.clear();
    const auto allEnded = [&ending] {
        return std::all_of(ending.cbegin(), ending.cend(),
                           [](const QPointer<MotionEvents>& m) { return m.isNull(); });
    };
    if (wait > std::chrono::milliseconds::zero() && !allEnded()) {
        QEventLoop loop;
        QTimer::singleShot(wait, &loop, &QEventLoop::quit);
        for (const QPointer<MotionEvents>& motion : std::as_const(ending)) {
            if (motion)
                connect(motion, &QObject::destroyed, &loop, [&loop, &allEnded] {
                    if (allEnded())
                        loop.quit();
                });
        }
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    watches_.clear();
    for (CameraState& state : states_) {
        if (state.picture)
            state.picture->deleteLater();
    }
}

void AlertCenter::refresh()
{
    scheduleFollow();
}

void AlertCenter::scheduleFollow()
{
    if (shutDown_)
        return;
    followWait_ = options_.delays(followDelay, [this] { follow(); });
}

void AlertCenter::follow()
{
    followWait_.reset();
    if (shutDown_)
        return;
    const QList<CameraSource> cameras = store_.sources();
    followMotion(cameras);
    readTokens(cameras);
    Q_EMIT listeningChanged();
}

void AlertCenter::followMotion(const QList<CameraSource>& cameras)
{
    QSet<QUuid> wanted;
    for (const CameraSource& camera : cameras) {
        if (!camera.alertsOnOnvifMotion())
            continue;
        wanted.insert(camera.id);
        const auto running = motions_.find(camera.id);
        // A new address or device is a new subscription with other credentials.
        if (running != motions_.end()) {
            const CameraSource& made = motionCameras_.value(camera.id);
            if (made.url == camera.url && made.onvif == camera.onvif)
                continue;
            if (running->second)
                running->second->shutDown();
            motions_.erase(running);
        }
        MotionEvents* motion = options_.makeMotion(camera);
        const QUuid id = camera.id;
        connect(motion, &MotionEvents::motion, this, [this, id] { alert(id, cameraMotionText()); });
        connect(motion, &MotionEvents::stateChanged, this, &AlertCenter::listeningChanged);
        motions_[id] = motion;
        motionCameras_.insert(id, camera);
    }
    for (auto it = motions_.begin(); it != motions_.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        if (it->second)
            it->second->shutDown();
        motionCameras_.remove(it->first);
        it = motions_.erase(it);
    }
}

void AlertCenter::readTokens(const QList<CameraSource>& cameras)
{
    const int round = ++tokenRound_;
    QList<QUuid> asked;
    for (const CameraSource& camera : cameras) {
        if (!camera.alertEntities().isEmpty())
            asked.append(camera.id);
    }
    tokenReadsPending_ = int(asked.size());
    if (asked.isEmpty()) {
        tokens_.clear();
        tokenFailures_.clear();
        groupWatches();
        return;
    }
    auto tokens = std::make_shared<QHash<QUuid, std::optional<QString>>>();
    auto failures = std::make_shared<QHash<QUuid, QString>>();
    for (const QUuid& id : std::as_const(asked)) {
        Keychain::read(canonicalUuid(id), this,
                       [this, round, id, tokens, failures](Keychain::TokenAnswer answer) {
                           if (round != tokenRound_)
                               return;
                           if (!answer.answered)
                               failures->insert(id, Messages::keyringDidNotAnswer());
                           else if (!answer.token || answer.token->isEmpty())
                               failures->insert(id, HomeAssistant::Failure::tokenNeeded());
                           else
                               tokens->insert(id, answer.token);
                           if (--tokenReadsPending_ > 0)
                               return;
                           tokens_ = *tokens;
                           tokenFailures_ = *failures;
                           groupWatches();
                       });
    }
}

void AlertCenter::groupWatches()
{
    if (shutDown_)
        return;
    struct Group
    {
        QUrl base;
        QString token;
        std::optional<QString> certificate;
        QStringList entities;
        QList<QUuid> cameras;
    };
    std::map<QString, Group> groups;
    for (const CameraSource& camera : store_.sources()) {
        const QStringList entities = camera.alertEntities();
        const auto token = tokens_.constFind(camera.id);
        if (entities.isEmpty() || token == tokens_.constEnd())
            continue;
        const std::optional<QUrl> base = HomeAssistant::baseURL(camera.url);
        if (!base) {
            tokenFailures_.insert(camera.id, HomeAssistant::Failure::invalidAddress());
            continue;
        }
        // One connection per server and token; a certificate trusted for one camera is not
        // trusted for another camera's connection.
        const QString key = base->toString() + u'\n' + **token + u'\n' +
                            camera.certificateSHA256.value_or(QString());
        Group& group = groups[key];
        group.base = *base;
        group.token = **token;
        group.certificate = camera.certificateSHA256;
        for (const QString& entity : entities) {
            if (!group.entities.contains(entity))
                group.entities.append(entity);
        }
        group.cameras.append(camera.id);
    }

    for (auto it = watches_.begin(); it != watches_.end();)
        it = groups.count(it->first) ? std::next(it) : watches_.erase(it);
    for (auto& [key, group] : groups) {
        std::sort(group.entities.begin(), group.entities.end());
        auto& watch = watches_[key];
        if (watch) {
            watch->cameras = group.cameras;
            watch->watch->setEntities(group.entities);
            continue;
        }
        watch = std::make_unique<Watch>();
        watch->cameras = group.cameras;
        watch->watch =
            options_.makeWatch(group.base, group.token, group.entities,
                               std::make_shared<CertificateTrust>(group.certificate));
        HomeAssistant::EntityWatch* entityWatch = watch->watch.get();
        connect(entityWatch, &HomeAssistant::EntityWatch::alerted, this,
                [this, key](const HomeAssistant::AlertEntity& entity) {
                    const auto found = watches_.find(key);
                    if (found == watches_.end())
                        return;
                    for (const QUuid& id : std::as_const(found->second->cameras)) {
                        const std::optional<CameraSource> camera = this->camera(id);
                        if (camera && camera->alertEntities().contains(entity.id))
                            alert(id, HomeAssistant::alertText(entity));
                    }
                });
        connect(entityWatch, &HomeAssistant::EntityWatch::stateChanged, this,
                &AlertCenter::listeningChanged);
    }
    Q_EMIT listeningChanged();
}

AlertCenter::Listening AlertCenter::listening(const QUuid& id) const
{
    Listening result;
    const std::optional<CameraSource> camera = this->camera(id);
    if (!camera || !camera->alerts || !camera->alerts->any())
        return result;
    bool allListening = true;
    const QStringList entities = camera->alertEntities();
    if (!entities.isEmpty()) {
        const HomeAssistant::EntityWatch* watch = nullptr;
        for (const auto& [key, running] : watches_) {
            if (running->cameras.contains(id))
                watch = running->watch.get();
        }
        if (const auto failure = tokenFailures_.constFind(id); failure != tokenFailures_.constEnd())
            result.failure = failure.value();
        if (watch) {
            allListening = watch->isListening();
            if (!result.failure)
                result.failure = watch->failure();
            for (const QString& missing : watch->missingEntities()) {
                if (entities.contains(missing))
                    result.missingEntities.insert(missing);
            }
        } else {
            allListening = false;
        }
    }
    if (camera->alertsOnOnvifMotion()) {
        const auto motion = motions_.find(id);
        if (motion != motions_.end() && motion->second) {
            allListening = allListening && motion->second->isListening();
            if (!result.failure)
                result.failure = motion->second->failure();
        } else {
            allListening = false;
        }
    }
    result.listening = allListening;
    return result;
}

void AlertCenter::alert(const QUuid& id, const QString& what)
{
    if (shutDown_)
        return;
    const std::optional<CameraSource> camera = this->camera(id);
    if (!camera || (options_.onScreen && options_.onScreen(id)))
        return;
    CameraState& state = states_[id];
    const auto now = options_.clock();
    if (state.lastAlert && now - *state.lastAlert < quietAfterAlert)
        return;
    state.lastAlert = now;
    if (camera->alerts && camera->alerts->show && options_.showCamera)
        options_.showCamera(id);
    if (state.picture)
        state.picture->deleteLater();
    AlertPicture::Options pictureOptions;
    pictureOptions.makeController = options_.makeController;
    pictureOptions.delays = options_.delays;
    state.picture = new AlertPicture(*camera, tokens_.value(id), std::move(pictureOptions),
                                     [this, id, what](const QImage& picture) {
                                         CameraState& state = states_[id];
                                         // Not deleted inside its own report.
                                         if (state.picture)
                                             state.picture->deleteLater();
                                         state.picture = nullptr;
                                         notify(id, what, picture);
                                     });
}

void AlertCenter::notify(const QUuid& id, const QString& what, const QImage& picture)
{
    const std::optional<CameraSource> camera = this->camera(id);
    if (!camera || shutDown_)
        return;
    DesktopNotifications::Notification notification;
    notification.summary = camera->name;
    notification.body = what;
    notification.picture = picture;
    notification.replaces = states_[id].notification;
    //: An alert as the tray names it ("Last alert: …" in its menu and tool tip). %1: the
    //: camera's name, %2: what happened, e.g. "Motion".
    const QString text = QCoreApplication::translate("Alerts", "%1: %2").arg(camera->name, what);
    options_.notifications->show(
        notification, [self = QPointer<AlertCenter>(this), id, text](std::optional<uint> shown) {
            if (!self)
                return;
            CameraState& state = self->states_[id];
            if (shown) {
                self->notifications_.remove(state.notification);
                state.notification = *shown;
                self->notifications_.insert(*shown, id);
            }
            self->notificationsAct_ = shown && self->options_.notifications->takesActions();
            self->lastAlert_ = Alert{id, text};
            Q_EMIT self->lastAlertChanged();
        });
}

void AlertCenter::actionInvoked(uint id, const QString& action)
{
    if (action != DesktopNotifications::defaultAction &&
        action != DesktopNotifications::showCameraAction)
        return;
    const auto camera = notifications_.constFind(id);
    if (camera != notifications_.constEnd() && options_.showCamera && this->camera(*camera))
        options_.showCamera(*camera);
}

std::optional<CameraSource> AlertCenter::camera(const QUuid& id) const
{
    for (const CameraSource& camera : store_.sources()) {
        if (camera.id == id)
            return camera;
    }
    return std::nullopt;
}
