#pragma once

#include <QString>

#include <memory>
#include <optional>

// Opening Varno when the user logs in. GUI thread only; every call asks the system afresh.
class LoginItem
{
public:
    virtual ~LoginItem() = default;
    // Whether Varno is registered to open at login.
    virtual bool isEnabled() const = 0;
    // Registers (true) or unregisters (false); none on success, else a sentence saying why not.
    virtual std::optional<QString> setEnabled(bool enabled) = 0;
};

// The desktop's own mechanism, for the program running now.
std::unique_ptr<LoginItem> makeLoginItem();
