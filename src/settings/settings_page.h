#pragma once

#include <QUuid>

// What the detail column of the settings window shows: one camera's editor or the General page.
// It is also the sidebar's selection. Plain value.
struct SettingsPage
{
    enum class Kind { camera, general };

    Kind kind = Kind::general;
    QUuid camera; // only for Kind::camera

    static SettingsPage general() { return {}; }
    static SettingsPage of(const QUuid& id) { return {Kind::camera, id}; }

    bool isCamera() const { return kind == Kind::camera; }
    bool operator==(const SettingsPage&) const = default;
};
