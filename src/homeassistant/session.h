#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <memory>

class CertificateTrust;

class QNetworkAccessManager;

// The one HTTP client of the Home Assistant operations. GUI thread only.
namespace HomeAssistant::detail {

// Created on first use as a child of the application object, so it lives exactly as long as the
// application: 10 s transfer time-out, no cache. Requires a QCoreApplication.
QNetworkAccessManager& session();

// A GET request that never reads or writes a cache, following `trust` (see watchCertificate).
QNetworkRequest plainRequest(const QUrl& url, std::shared_ptr<CertificateTrust> trust = {});
// The same with "Authorization: Bearer <token>". Redirects are followed only within the same
// host, so the token never travels to another server.
QNetworkRequest authorizedRequest(const QUrl& url, const QString& token,
                                  std::shared_ptr<CertificateTrust> trust = {});

} // namespace HomeAssistant::detail
