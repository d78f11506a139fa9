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
    return QCoreApplication::translate("QNativeSocketEngine", "Network operation timed out");
}
