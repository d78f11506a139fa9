#pragma once

#include "base/delay.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Takes what the user types into one camera's token field to the keyring once the typing pauses,
// not on every key: each write is a D-Bus round trip, and on some desktops a prompt. An empty
// token deletes the stored one. Nothing typed is lost: writeNow() at focus loss, page change,
// window close and quit; whatever is still pending is written when the writer is destroyed.
//
// GUI thread only.
class TokenWriter : public QObject
{
    Q_OBJECT

public:
    // After each write, `written` gets the token it wrote and whether the keyring kept it.
    using Written = std::function<void(const QString& token, bool stored)>;

    TokenWriter(QString account, std::chrono::milliseconds pause, DelayFactory delays,
                Written written, QObject* parent = nullptr);
    ~TokenWriter() override;

    // The field's new token, already trimmed; written after the pause.
    void setToken(const QString& token);
    // Writes the pending token, if any, without waiting for the pause.
    void writeNow();
    // writeNow(), then runs the event loop (no user input) until the keyring has answered every
    // write of this writer, or `limit` has passed.
    void writeNowAndWait(std::chrono::milliseconds limit);

    bool hasPendingToken() const { return pending_.has_value(); }

Q_SIGNALS:
    // Every write asked for has been answered.
    void settled();

private:
    QString account_;
    std::chrono::milliseconds pauseLength_;
    DelayFactory delays_;
    Written written_;
    std::optional<QString> pending_;
    std::unique_ptr<PendingDelay> pause_;
    int unanswered_ = 0;
};
