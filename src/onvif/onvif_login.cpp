#include "onvif/onvif_login.h"

#include <QUrl>

OnvifLogin onvifLogin(const CameraSource& camera)
{
    const QUrl url(camera.url.trimmed(), QUrl::StrictMode);
    const auto decoded = [](const QString& encoded) {
        return QUrl::fromPercentEncoding(encoded.toUtf8());
    };
    return {decoded(url.userName(QUrl::FullyEncoded)), decoded(url.password(QUrl::FullyEncoded))};
}
