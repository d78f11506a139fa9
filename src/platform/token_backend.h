#pragma once

#include <QString>

#include <optional>

// Where tokens are kept: one secret per account (a camera's canonical UUID). The running program
// uses the desktop's secret store; tests install an in-memory one.
//
// Threads: any thread may call; each call may block (a D-Bus round trip, an unlock prompt), so
// the GUI thread never calls a backend directly.
class TokenBackend
{
public:
    virtual ~TokenBackend() = default;
    // The stored token, or none (also when it cannot be read or is not valid UTF-8).
    virtual std::optional<QString> read(const QString& account) = 0;
    // Creates or updates the secret; false (and the error code) when the write failed.
    virtual bool write(const QString& account, const QString& value, int* errorCode) = 0;
    // Deletes the secret; true also when there was none.
    virtual bool remove(const QString& account) = 0;
};
