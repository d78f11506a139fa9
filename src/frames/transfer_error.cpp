#include "frames/transfer_error.h"

#include <QCoreApplication>
#include <QNetworkReply>

QString transferErrorDescription(const QNetworkReply& reply)
{
    if (reply.error() == QNetworkReply::OperationCanceledError)
        return timedOutDescription();
    return reply.errorString();
}

QString timedOutDescription()
{
    return QCoreApplication::translate("QNativeSocketEngine", "Network operation timed out");
}
