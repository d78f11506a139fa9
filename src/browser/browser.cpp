#include "browser/browser.h"

#include "base/text_cleanup.h"
#include "homeassistant/home_assistant.h"
#include "net/certificate_trust.h"
#include "sources/keychain.h"

#include <QDesktopServices>

namespace {

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https");
}

QUrl proxyAddress(const QUrl& base, const QString& entity, const QString& accessToken)
{
    QUrl address = HomeAssistant::appendingPath(base, QStringLiteral("api/camera_proxy_stream/") +
                                                          HomeAssistant::pathSegment(entity));
    // Fully encoded here, so no character of the token can start another query item.
    address.setQuery(QStringLiteral("token=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(accessToken)));
    return address;
}

} // namespace

// The MJPEG proxy address of a Home Assistant camera, worked out with the entity's own access
// token. Never its HLS playlist: Firefox, Debian's default browser, saves a playlist as a file
// instead of playing it, while every browser shows the MJPEG stream.
class Browser::Resolution
{
public:
    Resolution(QUrl base, QString token, QString entity, std::optional<QString> certificate,
               UrlCallback done)
        : base_(std::move(base)), token_(std::move(token)), entity_(std::move(entity)),
          trust_(std::make_shared<CertificateTrust>(std::move(certificate))), done_(std::move(done))
    {
        step_ = HomeAssistant::entity(
            base_, token_, entity_,
            [this](auto result) {
                if (!result.ok() || !result.value().accessToken)
                    finish(std::nullopt);
                else
                    finish(proxyAddress(base_, entity_, *result.value().accessToken));
            },
            trust_);
    }

    bool finished() const { return finished_; }

private:
    void finish(std::optional<QUrl> url)
    {
        finished_ = true;
        // The callback may end the Browser, and with it this object.
        const UrlCallback done = std::move(done_);
        done(std::move(url));
    }

    QUrl base_;
    QString token_;
    QString entity_;
    std::shared_ptr<CertificateTrust> trust_;
    UrlCallback done_;
    HomeAssistant::Pending step_;
    bool finished_ = false;
};

Browser::Browser(QObject* parent, Opener opener, Beeper beep)
    : QObject(parent), opener_(std::move(opener)), beep_(std::move(beep))
{
    if (!opener_)
        opener_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (!beep_)
        beep_ = [] {};
}

Browser::~Browser() = default;

bool Browser::canOpen(const CameraSource& source)
{
    switch (traits(source.kind).browserView) {
    case BrowserView::none:
        return false;
    case BrowserView::homeAssistantProxy:
        return HomeAssistant::baseURL(source.url).has_value() && source.entity &&
               !source.entity->isEmpty();
    case BrowserView::address:
        return trimmedBlanks(source.url).toLower().startsWith(u"http");
    }
    return false;
}

void Browser::url(const CameraSource& source, UrlCallback done)
{
    const auto answerLater = [this, &done](std::optional<QUrl> url) {
        QMetaObject::invokeMethod(
            this, [done = std::move(done), url = std::move(url)] { done(url); },
            Qt::QueuedConnection);
    };

    switch (traits(source.kind).browserView) {
    case BrowserView::none:
        answerLater(std::nullopt);
        return;
    case BrowserView::address: {
        QUrl url(trimmedBlanks(source.url), QUrl::StrictMode);
        if (!url.isValid() || url.isEmpty()) {
            answerLater(std::nullopt);
            return;
        }
        // The browser asks for a user name and password itself; handed over in the address they
        // would end up in its history and in the process list. (Only on a valid address: any
        // setter clears QUrl's parse error.)
        url.setUserInfo(QString());
        answerLater(url);
        return;
    }
    case BrowserView::homeAssistantProxy:
        break;
    }

    const std::optional<QUrl> base = HomeAssistant::baseURL(source.url);
    if (!base || !source.entity) {
        answerLater(std::nullopt);
        return;
    }
    Keychain::fetch(
        canonicalUuid(source.id), this,
        [this, base = *base, entity = *source.entity, certificate = source.certificateSHA256,
         done = std::move(done)](std::optional<QString> token) mutable {
            if (!token) {
                done(std::nullopt);
                return;
            }
            pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                          [](const auto& r) { return r->finished(); }),
                           pending_.end());
            pending_.push_back(
                std::make_unique<Resolution>(base, *token, entity, certificate, std::move(done)));
        });
}

void Browser::open(const CameraSource& source)
{
    url(source, [this](std::optional<QUrl> address) {
        if (!address || !isWebAddress(*address)) {
            beep_();
            return;
        }
        opener_(*address);
    });
}
