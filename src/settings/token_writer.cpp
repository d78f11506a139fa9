#include "settings/token_writer.h"

#include "sources/keychain.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

TokenWriter::TokenWriter(QString account, std::chrono::milliseconds pause, DelayFactory delays,
                         Written written, QObject* parent)
    : QObject(parent), account_(std::move(account)), pauseLength_(pause),
      delays_(std::move(delays)), written_(std::move(written))
{
}

TokenWriter::~TokenWriter()
{
    pause_.reset();
    if (!pending_)
        return;
    // Nobody is left to hear the answer; the keyring's own thread still makes the write.
    const QString token = *std::exchange(pending_, std::nullopt);
    Keychain::store(token.isEmpty() ? std::nullopt : std::optional(token), account_,
                    QCoreApplication::instance());
}

void TokenWriter::setToken(const QString& token)
{
    pending_ = token;
    pause_ = delays_(pauseLength_, [this] { writeNow(); });
}

void TokenWriter::writeNow()
{
    pause_.reset();
    if (!pending_)
        return;
    const QString token = *std::exchange(pending_, std::nullopt);
    ++unanswered_;
    Keychain::store(token.isEmpty() ? std::nullopt : std::optional(token), account_, this,
                    [this, token](bool stored) {
                        --unanswered_;
                        if (written_)
                            written_(token, stored);
                        if (unanswered_ == 0)
                            Q_EMIT settled();
                    });
}

void TokenWriter::writeNowAndWait(std::chrono::milliseconds limit)
{
    writeNow();
    if (unanswered_ == 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    connect(this, &TokenWriter::settled, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
