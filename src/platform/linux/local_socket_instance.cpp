#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace {

// A launch sends its arguments as one line of JSON; more than this is not a launch of ours.
constexpr qint64 maxMessage = 64 * 1024;
constexpr int ioTimeoutMs = 2000;
const QByteArray acknowledgement = QByteArrayLiteral("ok\n");

// The primary holds the lock file for its whole life and listens on the socket beside it. Both
// live in the user's private runtime folder; the lock tells a live primary from a stale socket
// left by a crash, and two launches at the same moment cannot both become the primary.
class LocalSocketInstance final : public SingleInstance
{
public:
    LocalSocketInstance(const QString& settingsLocation, QObject* parent) : SingleInstance(parent)
    {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (folder.isEmpty())
            folder = QDir::tempPath();
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(QByteArray::number(qulonglong(::getuid())));
        hash.addData(QByteArrayView("\n"));
        hash.addData(QDir::cleanPath(QDir(settingsLocation).absolutePath()).toUtf8());
        const QString base = folder + QStringLiteral("/varno-") +
                             QString::fromLatin1(hash.result().toHex().left(20));
        socketPath_ = base + QStringLiteral(".socket");
        lock_ = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
        lock_->setStaleLockTime(0); // only a dead holder makes the lock stale, never its age
    }

    Role claim(const QStringList& arguments) override
    {
        const QDeadlineTimer deadline(5000);
        do {
            if (lock_->tryLock(0)) {
                listen();
                return Role::primary;
            }
            if (forward(arguments))
                return Role::forwarded;
            // The primary may hold the lock and not listen yet.
            QThread::msleep(50);
        } while (!deadline.hasExpired());
        return Role::failed;
    }

private:
    void listen()
    {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(socketPath_); // left by a primary that crashed
        if (!server_->listen(socketPath_)) {
            qWarning("Varno: later launches cannot reach this one: %s",
                     qPrintable(server_->errorString()));
            return;
        }
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = server_->nextPendingConnection())
                receive(socket);
        });
    }

    void receive(QLocalSocket* socket)
    {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxMessage)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(maxMessage);
            const QJsonDocument document = QJsonDocument::fromJson(line);
            if (!document.isArray()) {
                socket->abort();
                return;
            }
            QStringList arguments;
            for (const QJsonValue& value : document.array())
                arguments.append(value.toString());
            // Sent at once: the later launch waits for it, also when our event loop is busy.
            socket->write(acknowledgement);
            socket->flush();
            socket->disconnectFromServer();
            Q_EMIT argumentsReceived(arguments);
        });
    }

    bool forward(const QStringList& arguments) const
    {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (!socket.waitForConnected(ioTimeoutMs))
            return false;
        QByteArray message =
            QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
        message.append('\n');
        socket.write(message);
        if (!socket.waitForBytesWritten(ioTimeoutMs))
            return false;
        QByteArray reply;
        while (reply.size() < acknowledgement.size() && socket.waitForReadyRead(ioTimeoutMs))
            reply += socket.readAll();
        return reply.startsWith(acknowledgement);
    }

    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

} // namespace

std::unique_ptr<SingleInstance> makeSingleInstance(const QString& settingsLocation, QObject* parent)
{
    return std::make_unique<LocalSocketInstance>(settingsLocation, parent);
}
