#pragma once

class QNetworkAccessManager;

// The one HTTP client of the Home Assistant operations. GUI thread only.
namespace HomeAssistant::detail {

// Created on first use as a child of the application object, so it lives exactly as long as the
// application: 10 s transfer time-out, no cache. Requires a QCoreApplication.
QNetworkAccessManager& session();

} // namespace HomeAssistant::detail
