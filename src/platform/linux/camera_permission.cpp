#include "platform/camera_permission.h"

#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool captureAllowed()
{
    const QStringList nodes =
        QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System);
    if (nodes.isEmpty())
        return true; // nothing to refuse: the device lookup tells that no camera is connected
    // The effective IDs decide, group memberships and the ACLs that logind grants included; the
    // nodes are not opened, which would wake some cameras.
    return std::any_of(nodes.begin(), nodes.end(), [](const QString& node) {
        const QByteArray path = QFile::encodeName(QStringLiteral("/dev/") + node);
        return faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) == 0;
    });
}

} // namespace

void requestCameraPermission(std::function<void(bool granted)> answer)
{
    // The future is not kept: the answer goes to the callback.
    (void)QtConcurrent::run([answer = std::move(answer)] { answer(captureAllowed()); });
}
