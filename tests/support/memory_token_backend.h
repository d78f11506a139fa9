#pragma once

#include "sources/keychain.h"

#include <QHash>
#include <QMutex>
#include <QWaitCondition>

#include <memory>

// An in-memory keychain for tests of callers: install it with MemoryTokenBackend::install() and
// look at what was written. Thread-safe, like the real one.
class MemoryTokenBackend final : public TokenBackend
{
public:
    // Makes a fresh, empty backend the one Keychain uses and returns it.
    static std::shared_ptr<MemoryTokenBackend> install();

    std::optional<QString> read(const QString& account) override;
    bool write(const QString& account, const QString& value, int* errorCode) override;
    bool remove(const QString& account) override;

    // Puts a token in place without counting it as a write.
    void seed(const QString& account, const QString& value);
    // Every later write fails with this code (0 lets writes succeed again).
    void failWritesWith(int code);

    // Every later call waits until release(), like a keyring that does not answer.
    void hold();
    void release();

    QHash<QString, QString> items() const;
    int reads() const;
    int writes() const;
    int deletes() const;

private:
    void waitWhileHeld();

    mutable QMutex mutex_;
    QMutex gateMutex_;
    QWaitCondition gateOpened_;
    bool held_ = false;
    int reads_ = 0;
    QHash<QString, QString> items_;
    int writes_ = 0;
    int deletes_ = 0;
    int failCode_ = 0;
};
