#pragma once

#include "platform/token_backend.h"

#include <memory>

// The desktop's own secret store: the Secret Service on Linux. Each call of the backend is a
// synchronous round trip that may block briefly (or wait for the user to unlock the keyring);
// callable from any thread.
std::shared_ptr<TokenBackend> makeSystemTokenBackend();
