#pragma once

#include <QString>

// The one sentence the user sees for an unsuccessful HTTP status.
QString httpMessage(int status);
