#include "settings/subtitle.h"

#include "settings/kind_presentation.h"

#include <QCoreApplication>
#include <QUrl>

QString subtitle(const CameraSource& source, const QList<VideoInput>& devices)
{
    if (KindPresentation::row(source.kind).picksEntity) {
        if (!source.entity)
            //: Second line of a Home Assistant camera's row in the settings' list, before a camera
            //: of the server is chosen. A product's name.
            return QCoreApplication::translate("Sidebar", "Home Assistant");
        return QString(*source.entity).remove(QStringLiteral("camera."));
    }
    if (traits(source.kind).isCaptureDevice) {
        if (source.deviceID.isEmpty())
            //: Second line of a local camera's row in the settings' list: whichever camera the
            //: system picks.
            return QCoreApplication::translate("Sidebar", "Default camera");
        for (const VideoInput& device : devices) {
            if (device.uniqueID == source.deviceID)
                return device.localizedName;
        }
        //: Second line of a local camera's row in the settings' list while that camera is
        //: unplugged.
        return QCoreApplication::translate("Sidebar", "Not connected");
    }
    const QUrl url(source.url, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty()) {
        if (url.port() >= 0)
            return url.host() + QLatin1Char(':') + QString::number(url.port());
        return url.host();
    }
    return KindPresentation::title(source.kind);
}
