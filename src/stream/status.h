#pragma once

#include <QMetaType>
#include <QString>

// What a stream controller is doing, as the interface shows it.
struct Status
{
    enum class Kind { idle, connecting, live, failed };

    Kind kind = Kind::idle;
    QString message; // the one-sentence failure text; empty unless failed

    static Status idle() { return {}; }
    static Status connecting() { return {Kind::connecting, {}}; }
    static Status live() { return {Kind::live, {}}; }
    static Status failed(QString message) { return {Kind::failed, std::move(message)}; }

    bool isFailed() const { return kind == Kind::failed; }
    bool operator==(const Status&) const = default;
};

Q_DECLARE_METATYPE(Status)
