#include "homeassistant/home_assistant.h"
#include "homeassistant/http_fetch.h"
#include "homeassistant/session.h"
#include "homeassistant/stream_request.h"
#include "homeassistant/webrtc_signalling.h"
#include "net/camera_policy.h"
#include "net/camera_request.h"
#include "net/transfer_error.h"
#include "support/fake_home_assistant.h"
#include "support/test_main.h"

#include "frames/http_message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

using namespace HomeAssistant;
using namespace std::chrono_literals;

namespace {

// One operation, reported at most once. The callback drops its own handle, as callers do.
template <typename T> class Call
{
public:
    template <typename Start> explicit Call(Start start)
    {
        pending = start([this](T value) {
            ++calls;
            result.emplace(std::move(value));
            pending.cancel();
        });
    }
    bool wait()
    {
        return QTest::qWaitFor([this] { return result.has_value(); }, 20000);
    }

    Pending pending;
    int calls = 0;
    std::optional<T> result;
};

QJsonObject entityState(const QString& id, const QJsonObject& attributes = {},
                        const QJsonValue& value = QStringLiteral("idle"))
{
    return {{QStringLiteral("entity_id"), id},
            {QStringLiteral("state"), value},
            {QStringLiteral("attributes"), attributes}};
}

QJsonObject named(const QString& name)
{
    return {{QStringLiteral("friendly_name"), name}};
}

template <typename T> QString errorText(const Result<T>& result)
{
    return result.ok() ? QString() : result.error().errorDescription();
}

QUrl withPath(QUrl url, const QString& path)
{
    url.setPath(path);
    return url;
}

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

class TestHomeAssistant : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the WebRTC set-up reads from the server: whether it streams the camera that way, the
    // ICE servers of its client configuration (RTCIceServer: "urls" one address or a list), and
    // the camera's candidates (RTCIceCandidateInit), which must say which m-line they are for.
    void webRtcAnswersAreRead()
    {
        using HomeAssistant::WebRtcSignalling;
        const auto object = [](const char* json) {
            return QJsonDocument::fromJson(json).object();
        };
        QVERIFY(WebRtcSignalling::offersWebRtc(
            object(R"({"frontend_stream_types":["hls","web_rtc"]})")));
        QVERIFY(!WebRtcSignalling::offersWebRtc(object(R"({"frontend_stream_types":["hls"]})")));
        QVERIFY(!WebRtcSignalling::offersWebRtc(object(R"({"frontend_stream_types":"web_rtc"})")));

        const QList<Ice::Server> servers = WebRtcSignalling::iceServers(object(R"({"configuration":
            {"iceServers":[{"urls":"stun:stun.example.org:3478"},
                           {"urls":["turn:turn.example.org:3478?transport=udp",7,""],
                            "username":"u","credential":"p"},
                           {"urls":[]}, "stun:not-an-object", {"username":"no urls"}]}})"));
        QCOMPARE(servers, (QList<Ice::Server>{
                              {{QStringLiteral("stun:stun.example.org:3478")}, {}, {}},
                              {{QStringLiteral("turn:turn.example.org:3478?transport=udp")},
                               QStringLiteral("u"), QStringLiteral("p")}}));

        const auto candidate = [&](const char* json) {
            return WebRtcSignalling::candidateFrom(object(json));
        };
        const QString line = QStringLiteral("candidate:1 1 UDP 2015363327 10.0.0.2 5000 typ host");
        QCOMPARE(candidate(R"({"candidate":"candidate:1 1 UDP 2015363327 10.0.0.2 5000 typ host",
                               "sdpMLineIndex":0})"),
                 std::optional(Ice::Candidate{line, 0, {}}));
        QCOMPARE(candidate(R"({"candidate":"candidate:1 1 UDP 2015363327 10.0.0.2 5000 typ host",
                               "sdpMid":"video0"})"),
                 std::optional(Ice::Candidate{line, std::nullopt, QStringLiteral("video0")}));
        for (const char* wrong :
             {R"({"candidate":"x"})", R"({"candidate":"x","sdpMLineIndex":-1})",
              R"({"candidate":"x","sdpMLineIndex":0.5})", R"({"candidate":5,"sdpMLineIndex":0})",
              R"({"sdpMLineIndex":0})"})
            QCOMPARE(candidate(wrong), std::nullopt);
    }

    void initTestCase();
    void init();
    void cleanup();

    void baseURLTrimsAndRefuses_data();
    void baseURLTrimsAndRefuses();
    void socketAddress_data();
    void socketAddress();
    void entitySegmentCannotClimb();

    void hlsURLResolvesAndSendsTheExchange_data();
    void hlsURLResolvesAndSendsTheExchange();
    void hlsURLFails_data();
    void hlsURLFails();
    void hlsURLPlatformErrors_data();
    void hlsURLPlatformErrors();
    void hlsURLCancelledClosesWithoutReport();
    void silentServerTimesOut();

    void entityReadsAnyStatus_data();
    void entityReadsAnyStatus();

    void camerasFilteredAndSorted_data();
    void camerasFilteredAndSorted();
    void camerasErrors_data();
    void camerasErrors();
    void otherAnswersPastTheirCeiling_data();
    void otherAnswersPastTheirCeiling();

    void waitForPlaylist_data();
    void waitForPlaylist();
    void waitForPlaylistCancelled();

private:
    std::unique_ptr<FakeHomeAssistant> fake_;
};

void TestHomeAssistant::initTestCase()
{
    // Sorting follows the user's locale; fix one so the expected orders hold everywhere.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestHomeAssistant::init()
{
    QTest::failOnWarning(QRegularExpression(".*"));
    fake_ = std::make_unique<FakeHomeAssistant>();
    QVERIFY(fake_->listen());
}

void TestHomeAssistant::cleanup()
{
    fake_.reset();
}

void TestHomeAssistant::baseURLTrimsAndRefuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // empty: refused

    QTest::newRow("blanks and slashes") << "  \thttp://ha.local:8123///  "
                                        << "http://ha.local:8123";
    QTest::newRow("path kept") << "https://example.org/ha/"
                               << "https://example.org/ha";
    QTest::newRow("credentials kept") << "http://u:p@10.0.0.2:8123"
                                      << "http://u:p@10.0.0.2:8123";
    QTest::newRow("host and port without scheme") << "ha.local:8123"
                                                  << "";
    QTest::newRow("address and port without scheme") << "192.168.1.5:8123"
                                                     << "";
    QTest::newRow("line break is not trimmed") << "http://ha.local:8123\n"
                                               << "";
    QTest::newRow("space inside") << "http://ha local:8123"
                                  << "";
    QTest::newRow("no host") << "http://"
                             << "";
    QTest::newRow("only slashes") << " /// "
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestHomeAssistant::baseURLTrimsAndRefuses()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const auto url = baseURL(text);
    if (expected.isEmpty()) {
        QVERIFY2(!url, qPrintable(url.value_or(QUrl()).toString()));
    } else {
        QVERIFY(url);
        QCOMPARE(url->toString(), expected);
    }
}

void TestHomeAssistant::socketAddress_data()
{
    QTest::addColumn<QUrl>("base");
    QTest::addColumn<QUrl>("expected"); // empty: no address

    QTest::newRow("https") << QUrl("https://ha.example.org:8443")
                           << QUrl("wss://ha.example.org:8443/api/websocket");
    // Behind a reverse proxy the WebSocket interface lives below the same path as REST.
    QTest::newRow("http with path")
        << QUrl("http://ha.local:8123/ha/sub") << QUrl("ws://ha.local:8123/ha/sub/api/websocket");
    QTest::newRow("other scheme") << QUrl("ftp://ha.local") << QUrl("ws://ha.local/api/websocket");
    QTest::newRow("no host") << QUrl("file:///tmp/x") << QUrl();
    QTest::newRow("empty") << QUrl() << QUrl();
}

void TestHomeAssistant::socketAddress()
{
    QFETCH(QUrl, base);
    QFETCH(QUrl, expected);
    QCOMPARE(detail::StreamRequest::socketURL(base), expected);
}

void TestHomeAssistant::entitySegmentCannotClimb()
{
    const QUrl base("http://ha.local:8123/ha");
    QCOMPARE(appendingPath(base, "api/states/" + pathSegment("camera.x/../../admin"))
                 .toString(QUrl::FullyEncoded),
             QString("http://ha.local:8123/ha/api/states/camera.x%2F..%2F..%2Fadmin"));
    QCOMPARE(appendingPath(base, "api/states/" + pathSegment("camera.a?b#c"))
                 .toString(QUrl::FullyEncoded),
             QString("http://ha.local:8123/ha/api/states/camera.a%3Fb%23c"));
    QCOMPARE(appendingPath(QUrl("http://h"), "api/states").toString(),
             QString("http://h/api/states"));
}

void TestHomeAssistant::hlsURLResolvesAndSendsTheExchange_data()
{
    QTest::addColumn<QString>("basePath");
    QTest::addColumn<QString>("streamURL");
    QTest::addColumn<QString>(
        "expectedPath"); // on the fake's host and port; empty: streamURL as is
    QTest::addColumn<bool>("binary");

    const QString hls = "/api/hls/abc/master_playlist.m3u8";
    QTest::newRow("absolute path") << "" << hls << hls << false;
    QTest::newRow("base with a path") << "/ha" << hls << "/ha" + hls << false;
    QTest::newRow("already below the base path") << "/ha"
                                                 << "/ha" + hls << "/ha" + hls << false;
    QTest::newRow("relative to the base") << "/ha"
                                          << "api/hls/abc/index.m3u8?t=1"
                                          << "/ha/api/hls/abc/index.m3u8?t=1" << false;
    QTest::newRow("absolute address") << ""
                                      << "https://cdn.example.org:9000/live.m3u8"
                                      << "" << false;
    QTest::newRow("binary frames") << "" << hls << hls << true;
}

void TestHomeAssistant::hlsURLResolvesAndSendsTheExchange()
{
    QFETCH(QString, basePath);
    QFETCH(QString, streamURL);
    QFETCH(QString, expectedPath);
    QFETCH(bool, binary);
    fake_->setStreamURL(streamURL);
    fake_->setBinaryFrames(binary);
    fake_->setBasePath(basePath);

    const QUrl base = withPath(fake_->baseURL(), basePath);
    Call<Result<QUrl>> call([&](auto done) {
        return hlsURL(base, "test-token", "camera.front_door", std::move(done));
    });
    QVERIFY(call.wait());
    QVERIFY2(call.result->ok(), qPrintable(errorText(*call.result)));
    const QUrl expected =
        expectedPath.isEmpty() ? QUrl(streamURL) : fake_->baseURL().resolved(QUrl(expectedPath));
    QCOMPARE(call.result->value(), expected);

    QCOMPARE(fake_->httpRequests().size(), 1);
    QCOMPARE(fake_->httpRequests().first().path(), (basePath + "/api/websocket").toUtf8());
    const QList<QJsonObject> sent{
        {{"type", "auth"}, {"access_token", "test-token"}},
        {{"id", 1},
         {"type", "camera/stream"},
         {"entity_id", "camera.front_door"},
         {"format", "hls"}},
    };
    QCOMPARE(fake_->webSocketObjects(), sent);
    QTRY_COMPARE(fake_->closeCodes(), QList{QWebSocketProtocol::CloseCodeGoingAway});
    QCOMPARE(fake_->closeReasons(), QList{QString()});
    QCOMPARE(call.calls, 1);
}

void TestHomeAssistant::hlsURLFails_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QByteArray>("authAnswer");   // empty: the fake's own
    QTest::addColumn<QByteArray>("streamAnswer"); // empty: the fake's own
    QTest::addColumn<QString>("streamError");     // a message, or empty
    QTest::addColumn<QString>("expected");

    const QString rejected = "Home Assistant rejected the token.";
    const QString noStream = "Home Assistant did not provide a live stream for this camera.";
    QTest::newRow("wrong token") << "wrong" << QByteArray() << QByteArray() << "" << rejected;
    QTest::newRow("auth answer without type")
        << "test-token" << QByteArray(R"({"ha_version":"2024.6.0"})") << QByteArray() << ""
        << rejected;
    QTest::newRow("auth answer not an object")
        << "test-token" << QByteArray(R"(["auth_ok"])") << QByteArray() << "" << rejected;
    QTest::newRow("server's message")
        << "test-token" << QByteArray() << QByteArray() << "Stream integration is not set up."
        << "Stream integration is not set up.";
    QTest::newRow("unsuccessful without error")
        << "test-token" << QByteArray() << QByteArray(R"({"id":1,"type":"result","success":false})")
        << "" << noStream;
    QTest::newRow("error without message")
        << "test-token" << QByteArray()
        << QByteArray(R"({"id":1,"success":false,"error":{"code":"x"}})") << "" << noStream;
    QTest::newRow("success without url")
        << "test-token" << QByteArray() << QByteArray(R"({"id":1,"success":true,"result":{}})")
        << "" << noStream;
    QTest::newRow("url not a text")
        << "test-token" << QByteArray()
        << QByteArray(R"({"id":1,"success":true,"result":{"url":5}})") << "" << noStream;
    QTest::newRow("url not an address")
        << "test-token" << QByteArray()
        << QByteArray(R"({"id":1,"success":true,"result":{"url":"http://a b"}})") << "" << noStream;
    QTest::newRow("url with an empty host")
        << "test-token" << QByteArray()
        << QByteArray(R"({"id":1,"success":true,"result":{"url":"///x.m3u8"}})") << "" << noStream;
    QTest::newRow("url without a host")
        << "test-token" << QByteArray()
        << QByteArray(R"({"id":1,"success":true,"result":{"url":"file:///x.m3u8"}})") << ""
        << noStream;
    QTest::newRow("success as text")
        << "test-token" << QByteArray()
        << QByteArray(R"({"id":1,"success":"true","result":{"url":"/x.m3u8"}})") << "" << noStream;
}

void TestHomeAssistant::hlsURLFails()
{
    QFETCH(QString, token);
    QFETCH(QByteArray, authAnswer);
    QFETCH(QByteArray, streamAnswer);
    QFETCH(QString, streamError);
    QFETCH(QString, expected);
    if (!authAnswer.isEmpty())
        fake_->setAuthAnswer(authAnswer);
    if (!streamAnswer.isEmpty())
        fake_->setStreamAnswer(streamAnswer);
    if (!streamError.isEmpty())
        fake_->setStreamError("start_stream_failed", streamError);

    Call<Result<QUrl>> call([&](auto done) {
        return hlsURL(fake_->baseURL(), token, "camera.porch", std::move(done));
    });
    QVERIFY(call.wait());
    QVERIFY(!call.result->ok());
    QCOMPARE(call.result->error(), Error::failure(expected));
    QTRY_COMPARE(fake_->closeCodes(), QList{QWebSocketProtocol::CloseCodeGoingAway});
    QCOMPARE(fake_->closeReasons(), QList{QString()});
}

void TestHomeAssistant::hlsURLPlatformErrors_data()
{
    QTest::addColumn<QByteArray>("greeting"); // empty: the fake's own
    QTest::addColumn<QByteArray>("streamAnswer");
    QTest::addColumn<QString>("hangUpOn");
    QTest::addColumn<bool>("refused");

    QTest::newRow("greeting is not JSON") << QByteArray("hello") << QByteArray() << "" << false;
    QTest::newRow("answer is not JSON") << QByteArray() << QByteArray("{\"id\":1,") << "" << false;
    QTest::newRow("server hangs up") << QByteArray() << QByteArray() << "camera/stream" << false;
    QTest::newRow("connection refused") << QByteArray() << QByteArray() << "" << true;
}

void TestHomeAssistant::hlsURLPlatformErrors()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArray, streamAnswer);
    QFETCH(QString, hangUpOn);
    QFETCH(bool, refused);
    if (!greeting.isEmpty())
        fake_->setGreeting(greeting);
    if (!streamAnswer.isEmpty())
        fake_->setStreamAnswer(streamAnswer);
    fake_->setHangUpOn(hangUpOn);
    QUrl base = fake_->baseURL();
    if (refused)
        base.setPort(closedPort());

    Call<Result<QUrl>> call(
        [&](auto done) { return hlsURL(base, "test-token", "camera.porch", std::move(done)); });
    QVERIFY(call.wait());
    QVERIFY(!call.result->ok());
    const Error& error = call.result->error();
    QVERIFY2(!error.isFailure(), qPrintable(error.errorDescription()));
    QVERIFY(!error.errorDescription().isEmpty());
    for (const QByteArray& bad : {greeting, streamAnswer}) {
        if (!bad.isEmpty()) {
            QJsonParseError parseError;
            QJsonDocument::fromJson(bad, &parseError);
            QCOMPARE(error.errorDescription(), parseError.errorString());
        }
    }
    if (greeting.size() + streamAnswer.size() > 0)
        QTRY_COMPARE(fake_->closeCodes(), QList{QWebSocketProtocol::CloseCodeGoingAway});
}

void TestHomeAssistant::hlsURLCancelledClosesWithoutReport()
{
    fake_->setIgnored("camera/stream");
    Call<Result<QUrl>> call([&](auto done) {
        return hlsURL(fake_->baseURL(), "test-token", "camera.porch", std::move(done));
    });
    QTRY_COMPARE(fake_->webSocketMessages().size(), 2);
    call.pending.cancel();
    QTRY_COMPARE(fake_->closeCodes(), QList{QWebSocketProtocol::CloseCodeGoingAway});
    QCoreApplication::processEvents();
    QCOMPARE(call.calls, 0);
}

// The real limits are 10 s; here they are shortened through the internal classes.
void TestHomeAssistant::silentServerTimesOut()
{
    fake_->setIgnored("camera/stream");
    Call<Result<QUrl>> exchange([&](auto done) {
        return Pending(std::make_unique<detail::StreamRequest>(
            detail::StreamRequest::socketURL(fake_->baseURL()), fake_->baseURL(), "test-token",
            "camera.porch", std::move(done), 100ms));
    });
    QVERIFY(exchange.wait());
    QCOMPARE(exchange.result->error(), Error::platform(::timedOutDescription()));
    QTRY_COMPARE(fake_->closeCodes(), QList{QWebSocketProtocol::CloseCodeGoingAway});

    // Accepts, then never answers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QNetworkRequest request =
        serverRequest(QUrl(QString("http://127.0.0.1:%1/api/states").arg(silent.serverPort())));
    request.setTransferTimeout(100);
    Call<detail::HttpOutcome> fetch([&](auto done) {
        return Pending(
            std::make_unique<detail::HttpFetch>(request, answerCeiling, std::move(done)));
    });
    QVERIFY(fetch.wait());
    QCOMPARE(fetch.result->transportError, ::timedOutDescription());
}

void TestHomeAssistant::entityReadsAnyStatus_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("entity");
    QTest::addColumn<std::optional<QString>>("state");
    QTest::addColumn<std::optional<QString>>("accessToken");
    QTest::addColumn<bool>("platformError");
    QTest::addColumn<QByteArray>("requestTarget");

    using S = std::optional<QString>;
    QTest::newRow("state and token") << "test-token"
                                     << "camera.porch" << S("streaming") << S("f00d") << false
                                     << QByteArray("/ha/api/states/camera.porch");
    QTest::newRow("state not a text")
        << "test-token"
        << "camera.number" << S() << S() << false << QByteArray("/ha/api/states/camera.number");
    QTest::newRow("404 without state")
        << "test-token"
        << "camera.gone" << S() << S() << false << QByteArray("/ha/api/states/camera.gone");
    QTest::newRow("id cannot leave its segment")
        << "test-token"
        << "camera.x/../../api" << S() << S() << false
        << QByteArray("/ha/api/states/camera.x%2F..%2F..%2Fapi");
    QTest::newRow("401 body is not JSON")
        << "wrong"
        << "camera.porch" << S() << S() << true << QByteArray("/ha/api/states/camera.porch");
}

void TestHomeAssistant::entityReadsAnyStatus()
{
    QFETCH(QString, token);
    QFETCH(QString, entity);
    QFETCH(std::optional<QString>, state);
    QFETCH(std::optional<QString>, accessToken);
    QFETCH(bool, platformError);
    QFETCH(QByteArray, requestTarget);
    fake_->setBasePath("/ha");
    fake_->setStates({entityState("camera.porch", {{"access_token", "f00d"}}, "streaming"),
                      entityState("camera.number", {}, 3)});

    Call<Result<EntityAnswer>> call([&](auto done) {
        return HomeAssistant::entity(withPath(fake_->baseURL(), "/ha"), token, entity,
                                     std::move(done));
    });
    QVERIFY(call.wait());
    QCOMPARE(fake_->httpRequests().size(), 1);
    QCOMPARE(fake_->httpRequests().first().target, requestTarget);
    QCOMPARE(fake_->httpRequests().first().headers.value("authorization"),
             "Bearer " + token.toUtf8());
    if (platformError) {
        QVERIFY(!call.result->ok());
        QVERIFY(!call.result->error().isFailure());
        return;
    }
    QVERIFY2(call.result->ok(), qPrintable(errorText(*call.result)));
    QCOMPARE(call.result->value(), (EntityAnswer{state, accessToken}));
}

void TestHomeAssistant::camerasFilteredAndSorted_data()
{
    QTest::addColumn<QJsonArray>("states");
    QTest::addColumn<QList<CameraEntry>>("expected");

    QTest::newRow("named first, unnamed by id, light skipped")
        << QJsonArray{entityState("camera.porch"), entityState("camera.z", named("Backyard")),
                      entityState("light.hall", named("Hall"))}
        << QList<CameraEntry>{{"camera.z", "Backyard"}, {"camera.porch", "camera.porch"}};
    QTest::newRow("locale order, not code points")
        << QJsonArray{entityState("camera.a", named("Zebra")),
                      entityState("camera.b", named("Éclair")),
                      entityState("camera.c", named("apple"))}
        << QList<CameraEntry>{{"camera.c", "apple"}, {"camera.b", "Éclair"}, {"camera.a", "Zebra"}};
    QTest::newRow("equal names keep the server's order")
        << QJsonArray{entityState("camera.2", named("Gate")),
                      entityState("camera.1", named("Door")),
                      entityState("camera.3", named("Gate"))}
        << QList<CameraEntry>{{"camera.1", "Door"}, {"camera.2", "Gate"}, {"camera.3", "Gate"}};
    QTest::newRow("odd entries skipped")
        << QJsonArray{QJsonObject{{"entity_id", 7}}, QJsonObject{{"state", "idle"}},
                      entityState("cameras.x"),
                      entityState("camera.k", QJsonObject{{"friendly_name", 1}})}
        << QList<CameraEntry>{{"camera.k", "camera.k"}};
    QTest::newRow("an element that is no object")
        << QJsonArray{entityState("camera.a"), "camera.b"} << QList<CameraEntry>{};
}

void TestHomeAssistant::camerasFilteredAndSorted()
{
    QFETCH(QJsonArray, states);
    QFETCH(QList<CameraEntry>, expected);
    fake_->setBasePath("/ha");
    fake_->setStates(states);

    Call<Result<QList<CameraEntry>>> call([&](auto done) {
        return cameras(withPath(fake_->baseURL(), "/ha"), "test-token", std::move(done));
    });
    QVERIFY(call.wait());
    QVERIFY2(call.result->ok(), qPrintable(errorText(*call.result)));
    QCOMPARE(call.result->value(), expected);
    QCOMPARE(fake_->httpRequests().first().target, QByteArray("/ha/api/states"));
    QCOMPARE(fake_->httpRequests().first().headers.value("authorization"),
             QByteArray("Bearer test-token"));
}

void TestHomeAssistant::camerasErrors_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("status"); // 0: the fake's own answer
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("isFailure");
    QTest::addColumn<QString>("expected"); // for this client's own failures

    QTest::newRow("401") << "wrong" << 0 << QByteArray() << true
                         << "Not authorized (HTTP 401). A token or username/password is needed.";
    QTest::newRow("503") << "test-token" << 503 << QByteArray("[]") << true << httpMessage(503);
    QTest::newRow("not JSON") << "test-token" << 200 << QByteArray("<html>") << false << "";
    QTest::newRow("state list past its ceiling")
        << "test-token" << 200 << QByteArray(stateListCeiling + 1, ' ') << false
        << "The server sent an answer larger than 32 MiB.";
}

void TestHomeAssistant::camerasErrors()
{
    QFETCH(QString, token);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, isFailure);
    QFETCH(QString, expected);
    if (status)
        fake_->setStatesReply(status, body);

    Call<Result<QList<CameraEntry>>> call(
        [&](auto done) { return cameras(fake_->baseURL(), token, std::move(done)); });
    QVERIFY(call.wait());
    QVERIFY(!call.result->ok());
    QCOMPARE(call.result->error().isFailure(), isFailure);
    if (!expected.isEmpty())
        QCOMPARE(call.result->error().errorDescription(), expected);
    else
        QVERIFY(!call.result->error().errorDescription().isEmpty());
}

// An entity's document and the stream answer stop at their own, smaller ceiling.
void TestHomeAssistant::otherAnswersPastTheirCeiling_data()
{
    QTest::addColumn<bool>("overWebSocket");
    QTest::newRow("entity state") << false;
    QTest::newRow("stream answer") << true;
}

void TestHomeAssistant::otherAnswersPastTheirCeiling()
{
    QFETCH(bool, overWebSocket);
    const QString padding(answerCeiling, u'x');
    fake_->setStates({entityState("camera.porch", {{"padding", padding}})});
    fake_->setStreamAnswer(QJsonDocument(QJsonObject{{"id", 1},
                                                     {"type", "result"},
                                                     {"success", true},
                                                     {"result", QJsonObject{{"url", padding}}}})
                               .toJson(QJsonDocument::Compact));

    std::optional<QString> error;
    Pending pending;
    if (overWebSocket)
        pending = hlsURL(fake_->baseURL(), "test-token", "camera.porch", [&](Result<QUrl> r) {
            error = r.ok() ? QString() : r.error().errorDescription();
        });
    else
        pending = HomeAssistant::entity(
            fake_->baseURL(), "test-token", "camera.porch", [&](Result<EntityAnswer> r) {
                error = r.ok() ? QString() : r.error().errorDescription();
            });
    QTRY_VERIFY_WITH_TIMEOUT(error.has_value(), 15000);
    QCOMPARE(*error, QStringLiteral("The server sent an answer larger than 4 MiB."));
}

void TestHomeAssistant::waitForPlaylist_data()
{
    QTest::addColumn<int>("misses");
    QTest::addColumn<double>("timeout");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<int>("tries"); // -1: at least one

    QTest::newRow("ready after three misses") << 3 << 30.0 << false << true << 4;
    QTest::newRow("ready at once") << 0 << 30.0 << false << true << 1;
    QTest::newRow("never ready") << 1000 << 0.3 << false << false << -1;
    QTest::newRow("nothing listens") << 0 << 0.15 << true << false << 0;
    QTest::newRow("no time at all") << 0 << 0.0 << false << false << 0;
}

void TestHomeAssistant::waitForPlaylist()
{
    QFETCH(int, misses);
    QFETCH(double, timeout);
    QFETCH(bool, refused);
    QFETCH(bool, expected);
    QFETCH(int, tries);
    fake_->setPlaylistMisses(misses);
    QUrl playlist = fake_->playlistURL();
    if (refused)
        playlist.setPort(closedPort());

    Call<bool> call([&](auto done) {
        return HomeAssistant::waitForPlaylist(playlist, std::chrono::duration<double>(timeout),
                                              std::move(done), 10ms);
    });
    QVERIFY(call.wait());
    QCOMPARE(*call.result, expected);
    const int made = fake_->requestCount(fake_->playlistPath().toUtf8());
    if (tries < 0)
        QVERIFY(made >= 1);
    else
        QCOMPARE(made, tries);
}

void TestHomeAssistant::waitForPlaylistCancelled()
{
    fake_->setPlaylistMisses(1000);
    const QByteArray path = fake_->playlistPath().toUtf8();
    Call<bool> call([&](auto done) {
        return HomeAssistant::waitForPlaylist(fake_->playlistURL(), 30s, std::move(done), 10ms);
    });
    // Cancel while the second try is on its way: no third may follow.
    connect(fake_.get(), &FakeHomeAssistant::requestReceived, this, [&](const QByteArray& p) {
        if (p == path && fake_->requestCount(path) == 2)
            call.pending.cancel();
    });
    QTRY_COMPARE(fake_->requestCount(path), 2);

    // Another wait, against a different address, as the clock: it outlasts several intervals.
    Call<bool> witness([&](auto done) {
        return HomeAssistant::waitForPlaylist(withPath(fake_->baseURL(), "/missing.m3u8"), 100ms,
                                              std::move(done), 10ms);
    });
    QVERIFY(witness.wait());
    QVERIFY(fake_->requestCount("/missing.m3u8") >= 2);
    QCOMPARE(fake_->requestCount(path), 2);
    QCOMPARE(call.calls, 0);
}

VARNO_TEST_GUILESS_MAIN(TestHomeAssistant)
#include "test_home_assistant.moc"
