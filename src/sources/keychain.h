#pragma once

#include <QString>

#include <memory>
#include <optional>

// Where tokens are kept: one secret per account (a camera's canonical UUID). The running program
// uses the desktop's Secret Service; tests install an in-memory store.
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

// Camera tokens. Stateless apart from the backend; callable from any thread.
namespace Keychain {

std::optional<QString> get(const QString& account);
// A present, non-empty value is stored (nothing is written when it is unchanged); a missing or
// empty value deletes the item. A failed write logs "Varno: keychain write failed (<code>)".
bool set(const std::optional<QString>& value, const QString& account);

// The backend in use; the Secret Service unless a test replaced it. Install before any camera is
// used, from the main thread. An empty pointer goes back to the Secret Service.
TokenBackend& backend();
void setBackend(std::shared_ptr<TokenBackend> backend);

} // namespace Keychain
