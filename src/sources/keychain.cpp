#include "sources/keychain.h"

#include "platform/system_token_backend.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

namespace Keychain {
namespace {

// The one backend of the process. Callers on any thread take their own reference, so a backend
// swapped by a test stays alive until the last call into it returns.
struct BackendSlot
{
    QMutex mutex;
    std::shared_ptr<TokenBackend> backend;
};

BackendSlot& slot()
{
    static BackendSlot instance;
    return instance;
}

std::shared_ptr<TokenBackend> current()
{
    BackendSlot& s = slot();
    QMutexLocker lock(&s.mutex);
    if (!s.backend)
        s.backend = makeSystemTokenBackend();
    return s.backend;
}

} // namespace

std::optional<QString> get(const QString& account)
{
    return current()->read(account);
}

bool set(const std::optional<QString>& value, const QString& account)
{
    const std::shared_ptr<TokenBackend> store = current();
    if (!value || value->isEmpty())
        return store->remove(account);

    if (store->read(account) == value)
        return true;
    int code = 0;
    if (!store->write(account, *value, &code)) {
        qWarning("Varno: keychain write failed (%d)", code);
        return false;
    }
    return true;
}

TokenBackend& backend()
{
    return *current();
}

void setBackend(std::shared_ptr<TokenBackend> backend)
{
    BackendSlot& s = slot();
    QMutexLocker lock(&s.mutex);
    s.backend = std::move(backend);
}

} // namespace Keychain
