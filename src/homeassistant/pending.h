#pragma once

#include <QObject>

#include <memory>

namespace HomeAssistant {

// The handle of one asynchronous operation. It owns everything the operation uses (replies,
// sockets, timers); destroying it, or cancel(), stops the work at once and guarantees that the
// operation's callback never runs afterwards. Move-only; create, move and destroy it on the thread
// that started the operation (the GUI thread).
//
// Callbacks never run inside the call that starts the operation, only later from the event loop,
// so the caller always holds the handle first. A callback may destroy or replace its own handle.
class [[nodiscard]] Pending
{
public:
    Pending() noexcept = default;
    explicit Pending(std::unique_ptr<QObject> operation) noexcept : operation_(std::move(operation))
    {
    }
    Pending(Pending&&) noexcept = default;
    Pending& operator=(Pending&&) noexcept = default;
    ~Pending() = default;

    void cancel() noexcept { operation_.reset(); }

private:
    std::unique_ptr<QObject> operation_;
};

} // namespace HomeAssistant
