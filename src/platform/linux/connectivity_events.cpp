#include "platform/connectivity_events.h"

#include <QDBusConnection>
#include <QNetworkInformation>

namespace {

// NetworkManager's reachability through Qt, and logind's end of a suspend on the system bus.
class SystemConnectivityEvents final : public ConnectivityEvents
{
    Q_OBJECT

public:
    explicit SystemConnectivityEvents(QObject* parent) : ConnectivityEvents(parent)
    {
        if (QNetworkInformation::loadBackendByFeatures(
                QNetworkInformation::Feature::Reachability)) {
            QNetworkInformation* network = QNetworkInformation::instance();
            online_ = network->reachability() == QNetworkInformation::Reachability::Online;
            connect(network, &QNetworkInformation::reachabilityChanged, this,
                    [this](QNetworkInformation::Reachability reachability) {
                        const bool online =
                            reachability == QNetworkInformation::Reachability::Online;
                        if (online && !online_)
                            Q_EMIT cameBack();
                        online_ = online;
                    });
        }
        QDBusConnection system = QDBusConnection::systemBus();
        if (system.isConnected())
            system.connect(QStringLiteral("org.freedesktop.login1"),
                           QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"),
                           QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    }

private Q_SLOTS:
    // True before the computer sleeps, false once it is awake again.
    void prepareForSleep(bool sleeping)
    {
        if (!sleeping)
            Q_EMIT cameBack();
    }

private:
    bool online_ = true;
};

} // namespace

std::unique_ptr<ConnectivityEvents> makeConnectivityEvents(QObject* parent)
{
    return std::make_unique<SystemConnectivityEvents>(parent);
}

#include "connectivity_events.moc"
