#pragma once

#include "platform/token_backend.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Camera tokens, one secret per camera (the account is the camera's canonical UUID).
//
// get() and set() are the calls themselves: they may block (a D-Bus round trip, an unlock
// prompt), so they never run on the GUI thread. The GUI thread uses fetch() and store(), which
// run them one after another on the keyring's own thread and answer later.
namespace Keychain {

// How long the keyring may take to answer before it counts as unavailable, and how long it is then
// left alone, so that nine cameras starting together do not each wait for it.
inline constexpr std::chrono::milliseconds defaultAnswerLimit{2000};
inline constexpr std::chrono::milliseconds defaultUnavailablePause{60000};

// Any thread but the GUI thread.
std::optional<QString> get(const QString& account);
// A present, non-empty value is stored (nothing is written when it is unchanged); a missing or
// empty value deletes the item. A failed write logs "Varno: keychain write failed (<code>)".
bool set(const std::optional<QString>& value, const QString& account);

// What the keyring said about one token.
struct TokenAnswer
{
    std::optional<QString> token;
    // False when the keyring did not answer in time, or is being left alone after such a
    // silence: a token may well be stored, it just could not be read now.
    bool answered = true;
};

// GUI thread (any thread with an event loop). `done` runs on `context`'s thread after the call
// has returned, never inside it, and not at all once `context` is destroyed. A keyring that does
// not answer in time is left alone for the pause; read() says so, fetch() answers none and
// store() false.
using ReadCallback = std::function<void(TokenAnswer answer)>;
using FetchCallback = std::function<void(std::optional<QString> token)>;
using StoreCallback = std::function<void(bool stored)>;
void read(const QString& account, QObject* context, ReadCallback done);
void fetch(const QString& account, QObject* context, FetchCallback done);
void store(const std::optional<QString>& value, const QString& account, QObject* context,
           StoreCallback done = {});

// News of the keyring for whoever waits on it. Lives on the thread that first asked the keyring
// (the GUI thread) and signals there.
class Events : public QObject
{
    Q_OBJECT

public:
    static Events* instance();

Q_SIGNALS:
    // A call that had run out of time was answered after all: the pause is over, and whatever
    // failed for want of an answer may ask again.
    void answeringAgain();

private:
    Events() = default;
};

// The Secret Service unless a test replaced it; an empty pointer goes back to it. Install before
// any camera is used, from the main thread.
void setBackend(std::shared_ptr<TokenBackend> backend);
// Tests shorten the limits above; a call also forgets that the keyring did not answer.
void setResponseLimits(std::chrono::milliseconds answerLimit,
                       std::chrono::milliseconds unavailablePause);

} // namespace Keychain
