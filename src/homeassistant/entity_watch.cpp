#include "homeassistant/entity_watch.h"

#include "homeassistant/stream_request.h"
#include "net/transfer_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace HomeAssistant {

namespace {

QJsonObject command(int id, const QString& type)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("type"), type}};
}

} // namespace

EntityWatch::EntityWatch(QUrl base, QString token, QStringList entities, Options options,
                         QObject* parent)
    : QObject(parent), base_(std::move(base)), token_(std::move(token)),
      options_(std::move(options)), events_(std::move(entities))
{
    pingInterval_.setInterval(options_.pingInterval);
    connect(&pingInterval_, &QTimer::timeout, this, &EntityWatch::sendPing);
    pongTimeout_.setSingleShot(true);
    pongTimeout_.setInterval(options_.pingTimeout);
    connect(&pongTimeout_, &QTimer::timeout, this, [this] { lose(::timedOutDescription()); });

    if (!events_.entities().isEmpty())
        connectNow();
}

EntityWatch::~EntityWatch()
{
    dropConnection();
}

QStringList EntityWatch::entities() const
{
    return events_.entities();
}

bool EntityWatch::isListening() const
{
    return listening_;
}

std::optional<QString> EntityWatch::failure() const
{
    return failure_;
}

QSet<QString> EntityWatch::missingEntities() const
{
    return events_.missing();
}

std::optional<AlertEntity> EntityWatch::entity(const QString& id) const
{
    return events_.entity(id);
}

void EntityWatch::setEntities(const QStringList& entities)
{
    if (QSet<QString>(entities.begin(), entities.end()) ==
        QSet<QString>(events_.entities().begin(), events_.entities().end()))
        return;
    const Shown before = shown();
    events_.subscribe(entities);
    if (entities.isEmpty()) {
        dropConnection();
        retry_.reset();
        listening_ = false;
        failure_.reset();
        failures_ = 0;
    } else if (connection_ && connection_->isAuthenticated()) {
        listening_ = false;
        subscribe();
    } else if (!connection_ && !retry_) {
        connectNow();
    }
    // Otherwise the connection on its way, or the next try, subscribes for these.
    reportChange(before);
}

void EntityWatch::retryNow()
{
    if (!retry_)
        return;
    failures_ = 0;
    connectNow();
}

void EntityWatch::connectNow()
{
    retry_.reset();
    dropConnection();
    const QUrl url = detail::StreamRequest::socketURL(base_);
    if (url.isEmpty()) {
        // No later try can mend the address.
        const Shown before = shown();
        failure_ = Failure::invalidAddress();
        reportChange(before);
        return;
    }
    nextId_ = 1;
    connection_ = new detail::AuthenticatedSocket(
        url, token_, options_.trust, options_.handshakeTimeout,
        {
            [this] { subscribe(); },
            [this](const QJsonObject& message) { received(message); },
            [this](const detail::AuthenticatedSocket::End& end) {
                lose(end.tokenRefused ? Failure::refusedToken() : end.description);
            },
        },
        this);
}

void EntityWatch::subscribe()
{
    if (subscriptionId_ != 0) {
        QJsonObject unsubscribe = command(nextId_++, QStringLiteral("unsubscribe_events"));
        unsubscribe.insert(QStringLiteral("subscription"), subscriptionId_);
        connection_->send(unsubscribe);
    }
    events_.subscribe(events_.entities());
    subscriptionId_ = nextId_++;
    QJsonObject subscription = command(subscriptionId_, QStringLiteral("subscribe_entities"));
    subscription.insert(QStringLiteral("entity_ids"),
                        QJsonArray::fromStringList(events_.entities()));
    connection_->send(subscription);
}

void EntityWatch::received(const QJsonObject& message)
{
    const QJsonValue type = message.value(QLatin1String("type"));
    const int id = message.value(QLatin1String("id")).toInt();
    if (type == QJsonValue(QStringLiteral("pong"))) {
        if (pingId_ != 0 && id == pingId_) {
            pingId_ = 0;
            pongTimeout_.stop();
        }
        return;
    }
    // Answers to anything else (the old subscription, its unsubscription) are of no interest.
    if (subscriptionId_ == 0 || id != subscriptionId_)
        return;

    if (type == QJsonValue(QStringLiteral("result"))) {
        if (message.value(QLatin1String("success")) == QJsonValue(true))
            return;
        const QJsonValue text =
            message.value(QLatin1String("error")).toObject().value(QLatin1String("message"));
        lose(text.isString() && !text.toString().isEmpty() ? text.toString()
                                                           : Failure::subscriptionRefused());
        return;
    }
    if (type != QJsonValue(QStringLiteral("event")))
        return;

    const Shown before = shown();
    const EntityUpdate update = events_.apply(message.value(QLatin1String("event")).toObject());
    if (update.snapshot) {
        listening_ = true;
        failure_.reset();
        failures_ = 0;
        // From now on the pings tell whether the server is still there; events may be rare.
        connection_->setIdleTimeout(std::chrono::milliseconds::zero());
        if (!pingInterval_.isActive())
            pingInterval_.start();
    }

    // A receiver may destroy the watch.
    const QPointer<EntityWatch> alive(this);
    reportChange(before);
    for (const AlertEntity& entity : update.alerts) {
        if (!alive)
            return;
        Q_EMIT alerted(entity);
    }
}

void EntityWatch::sendPing()
{
    if (!connection_ || !connection_->isAuthenticated() || pingId_ != 0)
        return;
    pingId_ = nextId_++;
    connection_->send(command(pingId_, QStringLiteral("ping")));
    pongTimeout_.start();
}

void EntityWatch::lose(const QString& why)
{
    const Shown before = shown();
    dropConnection();
    listening_ = false;
    failure_ = why;
    ++failures_;
    retry_ = options_.delays(backOffDelay(failures_), [this] { connectNow(); });
    reportChange(before);
}

void EntityWatch::dropConnection()
{
    pingInterval_.stop();
    pongTimeout_.stop();
    pingId_ = 0;
    subscriptionId_ = 0;
    if (!connection_)
        return;
    detail::AuthenticatedSocket* connection = std::exchange(connection_, nullptr);
    connection->close();
    // Possibly inside one of its own reports.
    connection->deleteLater();
}

EntityWatch::Shown EntityWatch::shown() const
{
    return {listening_, failure_, events_.missing()};
}

void EntityWatch::reportChange(const Shown& before)
{
    if (shown() != before)
        Q_EMIT stateChanged();
}

} // namespace HomeAssistant
