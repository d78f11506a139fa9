#include "net/transfer_error.h"

#include "base/messages.h"
#include "net/certificate_trust.h"

#include <QCoreApplication>
#include <QNetworkReply>

QString transferErrorDescription(const QNetworkReply& reply)
{
    if (reply.error() == QNetworkReply::OperationCanceledError)
        return timedOutDescription();
    if (reply.error() == QNetworkReply::SslHandshakeFailedError) {
        const std::shared_ptr<CertificateTrust> trust = CertificateTrust::of(reply.request());
        if (trust && trust->changed())
            return Messages::certificateChanged();
    }
    return reply.errorString();
}

QString timedOutDescription()
{
    //: Qt's own text and context, so that it reads as Qt's other network failures do: translate it
    //: as Qt's catalogue does. Failure text over the camera's picture in the popup and on the
    //: camera's page in the settings.
    return QCoreApplication::translate("QNativeSocketEngine", "Network operation timed out");
}
