#include "onvif/onvif_client.h"

#include "net/camera_policy.h"
#include "net/camera_request.h"
#include "onvif/onvif_messages.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

struct OnvifClient::Call
{
    CallId id = 0;
    QUrl url;
    BodyWriter body;
    CallOptions options;
    Done done;
    QNetworkReply* reply = nullptr;
    std::unique_ptr<PendingDelay> timeout;
    // Its own: another call's prepare() must not reset what this one was refused.
    DigestAuthorization digest;
};

OnvifClient::OnvifClient(const QUrl& device, const QString& user, const QString& password,
                         DelayFactory delays, QObject* parent)
    : QObject(parent), device_(device.adjusted(QUrl::RemoveUserInfo)), user_(user),
      password_(password), delays_(std::move(delays)), network_(new QNetworkAccessManager(this))
{
    network_->setCookieJar(nullptr);
}

OnvifClient::~OnvifClient()
{
    for (const std::shared_ptr<Call>& call : std::as_const(calls_)) {
        if (call->reply) {
            call->reply->disconnect(this);
            call->reply->abort();
        }
    }
}

QUrl OnvifClient::onDevice(const QUrl& service) const
{
    QUrl url = device_;
    url.setPath(service.path(QUrl::FullyEncoded), QUrl::StrictMode);
    url.setQuery(service.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    return url;
}

QNetworkRequest OnvifClient::requestFor(const QUrl& url, std::chrono::milliseconds answerTime) const
{
    QUrl withCredentials = url;
    if (!user_.isEmpty()) {
        withCredentials.setUserName(user_, QUrl::DecodedMode);
        withCredentials.setPassword(password_, QUrl::DecodedMode);
    }
    QNetworkRequest request = CameraPolicy(session_, withCredentials.toString(QUrl::FullyEncoded),
                                           std::nullopt, std::nullopt)
                                  .request()
                                  .value_or(QNetworkRequest(url));
    // The call's DigestAuthorization takes the user name and password out of the address.
    request.setUrl(withCredentials);
    request.setTransferTimeout(int(answerTime.count()));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/soap+xml; charset=utf-8"));
    return request;
}

void OnvifClient::readClock(Done done)
{
    call(
        device_, OnvifMessages::getSystemDateAndTime(),
        [this, done = std::move(done)](const Result& result) {
            if (result.outcome == Result::Outcome::answered) {
                if (const std::optional<QDateTime> camera =
                        OnvifMessages::cameraTime(result.answer))
                    clockOffset_ =
                        std::chrono::milliseconds(QDateTime::currentDateTimeUtc().msecsTo(*camera));
            }
            done(result);
        },
        false);
}

void OnvifClient::call(const QUrl& service, BodyWriter body, Done done, bool sign)
{
    CallOptions options;
    options.sign = sign;
    call(service, std::move(body), std::move(options), std::move(done));
}

OnvifClient::CallId OnvifClient::call(const QUrl& service, BodyWriter body, CallOptions options,
                                      Done done)
{
    auto call = std::make_shared<Call>();
    call->id = ++lastId_;
    call->url = onDevice(service);
    call->body = std::move(body);
    call->options = std::move(options);
    call->done = std::move(done);
    calls_.append(call);
    call->timeout = delays_(call->options.answerTime, [this, weak = std::weak_ptr<Call>(call)] {
        if (const std::shared_ptr<Call> timedOut = weak.lock())
            end(timedOut, {Result::Outcome::noAnswer, {}});
    });
    QNetworkRequest request = requestFor(call->url, call->options.answerTime);
    // Anyone on the network can answer a probe in a camera's name: no Basic before the camera
    // asks for it alone, and none at all over plain http.
    call->digest = DigestAuthorization(
        request, {.method = "POST", .basicOverPlainHttp = false, .basicBeforeChallenge = false});
    call->digest.prepare(request);
    send(call, std::move(request));
    return call->id;
}

void OnvifClient::drop(CallId id)
{
    const auto found =
        std::find_if(calls_.cbegin(), calls_.cend(),
                     [id](const std::shared_ptr<Call>& call) { return call->id == id; });
    if (found == calls_.cend())
        return;
    const std::shared_ptr<Call> call = *found; // end() takes it out of the list
    call->done = nullptr;
    end(call, {});
}

void OnvifClient::send(const std::shared_ptr<Call>& call, QNetworkRequest request)
{
    std::optional<UsernameToken> token;
    if (call->options.sign && !user_.isEmpty()) {
        const QDateTime created =
            QDateTime::currentDateTimeUtc().addMSecs(qint64(clockOffset_.count()));
        token = UsernameToken{user_, password_, created, freshNonce()};
    }
    QNetworkReply* reply =
        network_->post(request, soapEnvelope(call->body, token, call->options.header));
    call->reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, call, reply] {
        if (isPastCeiling(*reply, soapAnswerCeiling)) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
            call->reply = nullptr;
            end(call, {Result::Outcome::notOnvif, {}});
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, call, reply] { finish(call, reply); });
}

void OnvifClient::finish(const std::shared_ptr<Call>& call, QNetworkReply* reply)
{
    reply->deleteLater();
    call->reply = nullptr;
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) {
        end(call, {Result::Outcome::noAnswer, {}});
        return;
    }
    const int status = statusAttribute.toInt();
    if (status == 401) {
        if (std::optional<QNetworkRequest> answer = call->digest.answer(reply->request(), *reply)) {
            send(call, std::move(*answer));
            return;
        }
        end(call, {Result::Outcome::refused, {}});
        return;
    }
    const std::optional<XmlElement> envelope = readXml(reply->readAll(), soapAnswerCeiling);
    if (!envelope) {
        end(call, {Result::Outcome::notOnvif, {}});
        return;
    }
    if (const std::optional<SoapFault> fault = soapFault(*envelope)) {
        end(call,
            {fault->refusesCredentials() ? Result::Outcome::refused : Result::Outcome::notOnvif,
             {}});
        return;
    }
    const XmlElement* body = soapBody(*envelope);
    if (status / 100 != 2 || !body || body->children.isEmpty()) {
        end(call, {Result::Outcome::notOnvif, {}});
        return;
    }
    end(call, {Result::Outcome::answered, body->children.first()});
}

void OnvifClient::end(const std::shared_ptr<Call>& call, Result result)
{
    if (!calls_.removeOne(call))
        return;
    call->timeout.reset();
    if (call->reply) {
        call->reply->disconnect(this);
        call->reply->abort();
        call->reply->deleteLater();
        call->reply = nullptr;
    }
    const Done done = std::move(call->done);
    if (done)
        done(result);
}
