/*
 * Keeps tokens in a hash, counts the calls, and can make them block or make writes fail on demand.
 * read(), write() and remove() first pass a gate that hold() closes and release() opens, then work
 * under the data lock. Seeding and inspection skip the gate, so a test can look while callers are
 * blocked.
 */
#include "support/memory_token_backend.h"

#include <QMutexLocker>

std::shared_ptr<MemoryTokenBackend> MemoryTokenBackend::install()
{
    auto backend = std::make_shared<MemoryTokenBackend>();
    Keychain::setBackend(backend);
    return backend;
}

// The gate has its own mutex, released before the caller takes mutex_, so the two are not held
// together.
void MemoryTokenBackend::waitWhileHeld()
{
    QMutexLocker gate(&gateMutex_);
    // A loop, since a wait can wake without cause or after hold() has closed the gate again.
    while (held_)
        gateOpened_.wait(&gateMutex_);
}

void MemoryTokenBackend::hold()
{
    QMutexLocker gate(&gateMutex_);
    held_ = true;
}

void MemoryTokenBackend::release()
{
    QMutexLocker gate(&gateMutex_);
    held_ = false;
    gateOpened_.wakeAll();
}

std::optional<QString> MemoryTokenBackend::read(const QString& account)
{
    waitWhileHeld();
    QMutexLocker lock(&mutex_);
    ++reads_;
    const auto it = items_.constFind(account);
    if (it == items_.cend())
        return std::nullopt;
    return *it;
}

// Failed attempts count as writes too, but leave the stored value as it was.
bool MemoryTokenBackend::write(const QString& account, const QString& value, int* errorCode)
{
    waitWhileHeld();
    QMutexLocker lock(&mutex_);
    ++writes_;
    if (failCode_ != 0) {
        if (errorCode)
            *errorCode = failCode_;
        return false;
    }
    items_.insert(account, value);
    return true;
}

// Succeeds and counts even when the account has no entry.
bool MemoryTokenBackend::remove(const QString& account)
{
    waitWhileHeld();
    QMutexLocker lock(&mutex_);
    ++deletes_;
    items_.remove(account);
    return true;
}

void MemoryTokenBackend::seed(const QString& account, const QString& value)
{
    QMutexLocker lock(&mutex_);
    items_.insert(account, value);
}

void MemoryTokenBackend::failWritesWith(int code)
{
    QMutexLocker lock(&mutex_);
    failCode_ = code;
}

QHash<QString, QString> MemoryTokenBackend::items() const
{
    QMutexLocker lock(&mutex_);
    return items_;
}

int MemoryTokenBackend::writes() const
{
    QMutexLocker lock(&mutex_);
    return writes_;
}

int MemoryTokenBackend::deletes() const
{
    QMutexLocker lock(&mutex_);
    return deletes_;
}

int MemoryTokenBackend::reads() const
{
    QMutexLocker lock(&mutex_);
    return reads_;
}
