#include "sources/preferences.h"

#include "sources/camera_source.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

const QString sourcesKey = QStringLiteral("sources");
const QString unreadableSourcesKey = QStringLiteral("sources.unreadable");
const QString selectionKey = QStringLiteral("selectedSource");
const QString viewModeKey = QStringLiteral("viewMode");
const QString popoverWidthKey = QStringLiteral("popoverWidth");
const QString settingsGeometryKey = QStringLiteral("VarnoSettings");
const QString cameraWindowsKey = QStringLiteral("cameraWindows");

QString aspectKey(const QUuid& camera)
{
    return QStringLiteral("aspect.") + canonicalUuid(camera);
}

} // namespace

Preferences::Preferences(std::shared_ptr<QSettings> settings) : settings_(std::move(settings))
{
    if (!settings_)
        settings_ = std::make_shared<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                QStringLiteral("Varno"), QStringLiteral("Varno"));
}

void Preferences::write(const QString& key, const QVariant& value)
{
    if (value.isValid())
        settings_->setValue(key, value);
    else
        settings_->remove(key);
    settings_->sync();
}

QVariant Preferences::storedSources() const
{
    return settings_->value(sourcesKey);
}

void Preferences::setStoredSources(const QByteArray& json)
{
    write(sourcesKey, json);
}

void Preferences::setAsideUnreadableSources(const QVariant& value)
{
    QString key = unreadableSourcesKey;
    for (int n = 2;; ++n) {
        const QVariant kept = settings_->value(key);
        if (!kept.isValid())
            break;
        if (kept == value)
            return;
        key = unreadableSourcesKey + u'.' + QString::number(n);
    }
    write(key, value);
}

QVariant Preferences::storedSelection() const
{
    return settings_->value(selectionKey);
}

void Preferences::setSelection(const std::optional<QUuid>& id)
{
    write(selectionKey, id ? QVariant(canonicalUuid(*id)) : QVariant());
}

bool Preferences::gridMode() const
{
    return settings_->value(viewModeKey).toString() == u"grid";
}

void Preferences::setGridMode(bool grid)
{
    write(viewModeKey, grid ? QStringLiteral("grid") : QStringLiteral("single"));
}

double Preferences::popoverWidth() const
{
    bool isNumber = false;
    const double width = settings_->value(popoverWidthKey).toDouble(&isNumber);
    return isNumber && std::isfinite(width) && width > 0 ? width : defaultPopoverWidth;
}

void Preferences::setPopoverWidth(double width)
{
    write(popoverWidthKey, width);
}

std::optional<double> Preferences::aspect(const QUuid& camera) const
{
    const double value = settings_->value(aspectKey(camera), 0.0).toDouble();
    if (value > 0)
        return value;
    return std::nullopt;
}

void Preferences::setAspect(const QUuid& camera, double aspect)
{
    write(aspectKey(camera), aspect);
}

QByteArray Preferences::settingsWindowGeometry() const
{
    return settings_->value(settingsGeometryKey).toByteArray();
}

void Preferences::setSettingsWindowGeometry(const QByteArray& geometry)
{
    write(settingsGeometryKey, geometry);
}

QList<Preferences::CameraWindowPlace> Preferences::cameraWindows() const
{
    QList<CameraWindowPlace> windows;
    const QJsonDocument document =
        QJsonDocument::fromJson(settings_->value(cameraWindowsKey).toByteArray());
    for (const QJsonValue& value : document.array()) {
        const QJsonObject entry = value.toObject();
        const QUuid camera = QUuid::fromString(entry.value(u"camera").toString());
        const QRect geometry(entry.value(u"x").toInt(), entry.value(u"y").toInt(),
                             entry.value(u"width").toInt(), entry.value(u"height").toInt());
        if (camera.isNull() || geometry.width() <= 0 || geometry.height() <= 0)
            continue;
        windows.append({camera, geometry});
    }
    return windows;
}

void Preferences::setCameraWindows(const QList<CameraWindowPlace>& windows)
{
    if (windows.isEmpty()) {
        write(cameraWindowsKey, QVariant());
        return;
    }
    QJsonArray list;
    for (const CameraWindowPlace& window : windows) {
        list.append(QJsonObject{{QStringLiteral("camera"), canonicalUuid(window.camera)},
                                {QStringLiteral("x"), window.geometry.x()},
                                {QStringLiteral("y"), window.geometry.y()},
                                {QStringLiteral("width"), window.geometry.width()},
                                {QStringLiteral("height"), window.geometry.height()}});
    }
    write(cameraWindowsKey, QJsonDocument(list).toJson(QJsonDocument::Compact));
}
