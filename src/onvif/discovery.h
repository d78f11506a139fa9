#pragma once

#include "base/delay.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class QUdpSocket;

// One device that answered a probe.
struct DiscoveredDevice
{
    QString endpoint;    // its endpoint address, the same on every interface
    QUrl device;         // its device-service address (http or https)
    QString name;        // the name scope, percent-decoded; empty when it has none
    QString model;       // the hardware scope, percent-decoded
    QHostAddress sender; // where the answer came from
    QString host() const { return device.host(); }
    // The device service is on the host that answered. Any host can answer in another's name, so
    // an address elsewhere is shown as such before anyone sends it a password.
    bool onSender() const;
};

// WS-Discovery as ONVIF cameras speak it (2005/04, with 2004/08 addressing): a Probe for
// dn:NetworkVideoTransmitter to 239.255.255.250:3702 on every IPv4 interface that is up and can
// multicast, sent again after repeatAfter, answers listened to until listenFor has passed. Only
// answers that relate to one of the probes sent count, each device once. Nothing is ever sent to
// an address an answer names. Datagrams are read a few milliseconds' worth at a time between turns
// of the event loop, so a flood of them cannot hold the window up.
//
// GUI thread.
class OnvifDiscovery : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds repeatAfter{1000};
    static constexpr std::chrono::milliseconds listenFor{3000};

    explicit OnvifDiscovery(DelayFactory delays = realDelays(), QObject* parent = nullptr);
    ~OnvifDiscovery() override;

    // Forgets what was found and searches again.
    void start();
    bool searching() const { return searching_; }

Q_SIGNALS:
    void found(const DiscoveredDevice& device);
    void finished();

private:
    void probe();
    void read(QUdpSocket* socket);

    DelayFactory delays_;
    QList<QUdpSocket*> sockets_;
    QSet<QString> messageIds_;
    QSet<QString> endpoints_;
    std::unique_ptr<PendingDelay> repeat_;
    std::unique_ptr<PendingDelay> end_;
    bool searching_ = false;
};

// The device a ProbeMatches datagram from `sender` describes, if it answers one of `messageIds`.
// Of several addresses it lists, the one on the sender's host wins, else the first http(s) one.
std::optional<DiscoveredDevice> readProbeMatch(const QByteArray& datagram,
                                               const QHostAddress& sender,
                                               const QSet<QString>& messageIds);
// A probe with this message id.
QByteArray probeMessage(const QString& messageId);
