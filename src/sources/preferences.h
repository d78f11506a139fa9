#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSettings>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <memory>
#include <optional>

// The user's preferences: every key Varno keeps, its type and its default, in one place. A cheap
// handle: copies share one QSettings. Every write is synced at once.
//
// Keys: "sources" (the camera list, UTF-8 JSON bytes), "sources.unreadable" and its numbered
// siblings (lists that could not be read, kept as they were), "selectedSource" (canonical UUID),
// "viewMode" ("single" or "grid"), "popoverWidth" (points), "aspect.<UUID>" (a camera's last
// picture aspect), "VarnoSettings" (the settings window's geometry) and "cameraWindows" (the
// cameras kept on top in windows of their own, UTF-8 JSON bytes: [{"camera": UUID, "x", "y",
// "width", "height"}], in points).
//
// GUI thread only.
class Preferences
{
public:
    static constexpr double defaultPopoverWidth = 400;

    // Over `settings`; the user's own preferences file (organisation and application "Varno",
    // native format) when null. Implicit, so that a test's QSettings can be passed as it is.
    Preferences(std::shared_ptr<QSettings> settings = {});

    QSettings& settings() const { return *settings_; }

    // The camera list as stored; an invalid value when there is none.
    QVariant storedSources() const;
    void setStoredSources(const QByteArray& json);
    // Keeps an unreadable list under the first free "sources.unreadable" key, unless that very
    // value is kept already.
    void setAsideUnreadableSources(const QVariant& value);

    // The stored selection text; empty when there is none.
    QVariant storedSelection() const;
    void setSelection(const std::optional<QUuid>& id);

    // "grid" or "single" as stored; anything else reads as single.
    bool gridMode() const;
    void setGridMode(bool grid);

    // The popup's width in single mode: a positive finite number, else 400.
    double popoverWidth() const;
    void setPopoverWidth(double width);

    // The camera's last aspect ratio; none when nothing positive is stored.
    std::optional<double> aspect(const QUuid& camera) const;
    void setAspect(const QUuid& camera, double aspect);

    // A camera shown in a window of its own, and where that window is.
    struct CameraWindowPlace
    {
        QUuid camera;
        QRect geometry;
        bool operator==(const CameraWindowPlace&) const = default;
    };
    // The open camera windows; entries that cannot be read are left out.
    QList<CameraWindowPlace> cameraWindows() const;
    void setCameraWindows(const QList<CameraWindowPlace>& windows);

    QByteArray settingsWindowGeometry() const;
    void setSettingsWindowGeometry(const QByteArray& geometry);

private:
    void write(const QString& key, const QVariant& value);

    std::shared_ptr<QSettings> settings_;
};
