#pragma once

#include <QString>

// The one sentence the user sees for an unsuccessful HTTP status, with the status in decimal.
// Shared by every pipeline that fetches over HTTP. Pure: callable from any thread.
QString httpMessage(int status);
