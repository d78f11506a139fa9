#pragma once

#include "base/delay.h"

#include <QList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A clock for tests: every wait is recorded and runs only when the test fires it.
class ManualDelays
{
public:
    ManualDelays();

    DelayFactory factory() const;

    // Every duration asked for, in order, fired or not.
    QList<std::chrono::milliseconds> requested() const;
    // Waits neither fired nor cancelled.
    int pending() const;
    // Runs the oldest pending wait; false when none is pending.
    bool fireNext();
    // Runs the oldest pending wait of this duration (any, when none is given).
    bool fireNext(std::optional<std::chrono::milliseconds> duration);

private:
    struct Entry
    {
        std::chrono::milliseconds duration;
        std::function<void()> done;
        bool alive = true;
    };
    struct State
    {
        std::vector<std::shared_ptr<Entry>> entries;
    };
    std::shared_ptr<State> state_;
};
