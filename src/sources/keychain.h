#pragma once

#include "platform/token_backend.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QObject;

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

// GUI thread (any thread with an event loop). `done` runs on `context`'s thread after the call
// has returned, never inside it, and not at all once `context` is destroyed. A keyring that does
// not answer in time counts as one without the token (fetch answers none, store answers false).
using FetchCallback = std::function<void(std::optional<QString> token)>;
using StoreCallback = std::function<void(bool stored)>;
void fetch(const QString& account, QObject* context, FetchCallback done);
void store(const std::optional<QString>& value, const QString& account, QObject* context,
           StoreCallback done = {});

// The Secret Service unless a test replaced it; an empty pointer goes back to it. Install before
// any camera is used, from the main thread.
void setBackend(std::shared_ptr<TokenBackend> backend);
// Tests shorten the limits above; a call also forgets that the keyring did not answer.
void setResponseLimits(std::chrono::milliseconds answerLimit,
                       std::chrono::milliseconds unavailablePause);

} // namespace Keychain
