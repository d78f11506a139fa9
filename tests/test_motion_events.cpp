#include "onvif/event_messages.h"
#include "onvif/motion_events.h"
#include "support/fake_onvif_device.h"
#include "support/http_test_server.h"
#include "support/manual_delays.h"
#include "support/test_main.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString refusedText = QStringLiteral("The camera refused the user name or password.");
const QString noAnswerText = QStringLiteral("The camera did not answer.");
const QString noEventServiceText = QStringLiteral("The camera has no event service.");

// A camera whose clock is hours off ours, as many are that never saw a time server.
FakeOnvifDevice::Options offClock()
{
    FakeOnvifDevice::Options options;
    options.clockOffsetSeconds = -5 * 3600 - 17;
    return options;
}

CameraSource cameraAt(const QUrl& device, const QString& password = QStringLiteral("s3cret"))
{
    CameraSource camera;
    camera.id = QUuid::createUuid();
    camera.name = QStringLiteral("Yard");
    camera.kind = SourceKind::ffmpeg;
    camera.url = QStringLiteral("rtsp://admin:%1@127.0.0.1:554/main")
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(password)));
    camera.onvif = OnvifLink{device.toString(), QStringLiteral("main"), false};
    return camera;
}

QString described(const OnvifMessages::MotionMessage& message)
{
    using Operation = OnvifMessages::MotionMessage::Operation;
    const QString operation = message.operation == Operation::changed       ? "changed"
                              : message.operation == Operation::initialized ? "initialized"
                                                                            : "deleted";
    const QString motion = !message.motion ? "none" : *message.motion ? "true" : "false";
    return QStringList{message.topic, operation, motion}.join(u' ');
}

int count(const FakeOnvifDevice& device, const QString& operation)
{
    return int(device.operationNames().count(operation));
}

} // namespace

class TestMotionEvents : public QObject
{
    Q_OBJECT

private:
    ManualDelays delays_;

    MotionEvents* listenTo(const CameraSource& camera)
    {
        MotionEvents::Options options;
        options.delays = delays_.factory();
        return new MotionEvents(camera, options, this);
    }

    // Waits until the camera holds the next pull: every message sent before has been read.
    static bool pulledAgain(const FakeOnvifDevice& device)
    {
        return QTest::qWaitFor([&] { return device.heldPulls() == 1; }, 5000);
    }

private Q_SLOTS:
    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        delays_ = ManualDelays();
    }

    void cleanup() { qDeleteAll(findChildren<MotionEvents*>(Qt::FindDirectChildrenOnly)); }

    void motionTurningTrueAlertsOnce_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("inReferenceParameter");
        QTest::addColumn<QString>("serviceHost");
        QTest::newRow("cell motion, a pull point per subscription")
            << "tns1:RuleEngine/CellMotionDetector/Motion"
            << "IsMotion" << false << QString();
        QTest::newRow("motion alarm, subscriptions told apart by a reference parameter")
            << "tns1:VideoSource/MotionAlarm"
            << "State" << true << QString();
        // The device names another host for its services and pull points: they are asked at
        // its own address all the same.
        QTest::newRow("services named on another host")
            << "tns1:RuleEngine/CellMotionDetector/Motion"
            << "IsMotion" << false << "192.0.2.7";
    }

    void motionTurningTrueAlertsOnce()
    {
        QFETCH(QString, topic);
        QFETCH(QString, item);
        QFETCH(bool, inReferenceParameter);
        QFETCH(QString, serviceHost);
        FakeOnvifDevice::Options options = offClock();
        options.subscriptionInReferenceParameter = inReferenceParameter;
        options.serviceHost = serviceHost;
        FakeOnvifDevice device(options);
        MotionEvents* events = listenTo(cameraAt(device.deviceService()));
        QSignalSpy motion(events, &MotionEvents::motion);
        QSignalSpy state(events, &MotionEvents::stateChanged);
        QVERIFY(!events->isListening());
        QVERIFY(!events->failure());
        QTRY_VERIFY(events->isListening());
        QCOMPARE(state.count(), 1);
        QVERIFY(pulledAgain(device));

        const auto send = [&](bool value) {
            device.sendEvent({.topic = topic, .item = item, .value = value});
            return pulledAgain(device);
        };
        QVERIFY(send(true));
        QCOMPARE(motion.count(), 1);
        QVERIFY(send(true)); // still moving
        QVERIFY(send(false));
        QCOMPARE(motion.count(), 1);
        QVERIFY(send(true));
        QCOMPARE(motion.count(), 2);

        QCOMPARE(device.liveSubscriptions(), 1);
        QCOMPARE(device.refusedNonces(), 0);
        for (const FakeOnvifDevice::Operation& operation : device.operations()) {
            QVERIFY2(operation.signedOk || operation.name == u"GetSystemDateAndTime",
                     qPrintable(operation.name));
            if (operation.name == u"CreatePullPointSubscription") {
                QCOMPARE(operation.filter, OnvifMessages::motionTopicExpression);
                QCOMPARE(operation.duration, QStringLiteral("PT120S"));
                QCOMPARE(operation.action, OnvifMessages::EventAction::createPullPointSubscription);
            }
            if (operation.name == u"PullMessages") {
                QCOMPARE(operation.subscription, QStringLiteral("1"));
                QCOMPARE(operation.duration, QStringLiteral("PT30S"));
                QCOMPARE(operation.messageLimit, QStringLiteral("10"));
            }
        }
    }

    // Every fresh subscription first tells the state as it is; motion that was already going on
    // is no news. A source known to be still that is moving when subscribed again is.
    void initializedStateIsNoAlert()
    {
        FakeOnvifDevice device(offClock());
        device.sendMotion(true);
        MotionEvents* events = listenTo(cameraAt(device.deviceService()));
        QSignalSpy motion(events, &MotionEvents::motion);
        QTRY_VERIFY(events->isListening());
        QVERIFY(pulledAgain(device));
        QCOMPARE(count(device, QStringLiteral("PullMessages")), 2);
        QCOMPARE(motion.count(), 0);

        device.sendMotion(false);
        QVERIFY(pulledAgain(device));
        device.expireSubscriptions();
        device.sendMotion(true); // while no subscription stands
        QTRY_COMPARE(count(device, QStringLiteral("CreatePullPointSubscription")), 2);
        QTRY_COMPARE(motion.count(), 1);
    }

    // Cameras forget subscriptions (a restart, their own clock, a full table): a fault at the
    // pull point or at Renew subscribes afresh, at once when the subscription had worked, and
    // motion still arrives. One lost before it brought anything waits for the back-off: a pull
    // point that always faults must not become a loop.
    void lostSubscriptionIsMadeAgain_data()
    {
        QTest::addColumn<bool>("atRenewal");
        QTest::addColumn<bool>("worked");
        QTest::newRow("expired without a word") << false << true;
        QTest::newRow("renewal refused") << true << false;
        QTest::newRow("expired before its first answer") << false << false;
    }

    void lostSubscriptionIsMadeAgain()
    {
        QFETCH(bool, atRenewal);
        QFETCH(bool, worked);
        FakeOnvifDevice::Options options = offClock();
        options.refuseRenewals = atRenewal;
        FakeOnvifDevice device(options);
        MotionEvents* events = listenTo(cameraAt(device.deviceService()));
        QSignalSpy motion(events, &MotionEvents::motion);
        QTRY_VERIFY(events->isListening());
        QVERIFY(pulledAgain(device));
        if (worked) {
            device.sendMotion(false);
            QVERIFY(pulledAgain(device));
        }
        if (atRenewal)
            QVERIFY(delays_.fireNext(100s));
        else
            device.expireSubscriptions();
        const bool atOnce = worked || atRenewal;
        if (!atOnce) {
            QTRY_VERIFY(!events->isListening());
            QCOMPARE(delays_.requested().last(), std::chrono::milliseconds(backOffDelay(1)));
            QCOMPARE(count(device, QStringLiteral("CreatePullPointSubscription")), 1);
            QVERIFY(delays_.fireNext(backOffDelay(1)));
        }
        QTRY_COMPARE(count(device, QStringLiteral("CreatePullPointSubscription")), 2);
        QTRY_VERIFY(events->isListening());
        QVERIFY(!events->failure());
        QVERIFY(pulledAgain(device));
        device.sendMotion(true);
        QTRY_COMPARE(motion.count(), 1);
        QCOMPARE(device.operations().last().subscription, QStringLiteral("2"));
        QCOMPARE(count(device, QStringLiteral("Renew")), atRenewal ? 1 : 0);
        QCOMPARE(delays_.requested().contains(std::chrono::milliseconds(backOffDelay(1))), !atOnce);
    }

    // The camera's clock is hours off ours: the renewal is counted from its own CurrentTime, and
    // a renewed subscription is renewed again.
    void renewalGoesAheadOfTheCamerasTermination()
    {
        FakeOnvifDevice device(offClock());
        MotionEvents* events = listenTo(cameraAt(device.deviceService()));
        QTRY_VERIFY(events->isListening());
        QCOMPARE(delays_.requested().count(100s), 1);
        QVERIFY(delays_.fireNext(100s));
        QTRY_COMPARE(count(device, QStringLiteral("Renew")), 1);
        QTRY_COMPARE(delays_.requested().count(100s), 2);
        const FakeOnvifDevice::Operation renew = device.operations().last();
        QVERIFY(renew.signedOk);
        QCOMPARE(renew.action, OnvifMessages::EventAction::renew);
        QCOMPARE(renew.duration, QStringLiteral("PT120S"));
        QCOMPARE(count(device, QStringLiteral("CreatePullPointSubscription")), 1);
        QVERIFY(events->isListening());
    }

    void shutDownUnsubscribes_data()
    {
        QTest::addColumn<bool>("subscribed");
        QTest::newRow("listening") << true;
        QTest::newRow("still starting") << false;
    }

    void shutDownUnsubscribes()
    {
        QFETCH(bool, subscribed);
        FakeOnvifDevice device(offClock());
        QPointer<MotionEvents> events = listenTo(cameraAt(device.deviceService()));
        QSignalSpy motion(events.get(), &MotionEvents::motion);
        if (subscribed) {
            QTRY_VERIFY(events->isListening());
            QVERIFY(pulledAgain(device));
        }
        events->shutDown();
        QVERIFY(!events->parent());
        device.sendMotion(true); // the pull in flight was dropped
        QTRY_VERIFY(events.isNull());
        QCOMPARE(device.unsubscribed(), subscribed ? 1 : 0);
        QCOMPARE(device.liveSubscriptions(), 0);
        QCOMPARE(motion.count(), 0);
    }

    void noEventService_data()
    {
        QTest::addColumn<bool>("capabilitiesOnly");
        QTest::newRow("GetServices") << false;
        QTest::newRow("GetCapabilities") << true;
    }

    void noEventService()
    {
        QFETCH(bool, capabilitiesOnly);
        FakeOnvifDevice::Options options = offClock();
        options.events = false;
        options.capabilitiesOnly = capabilitiesOnly;
        FakeOnvifDevice device(options);
        MotionEvents* events = listenTo(cameraAt(device.deviceService()));
        QSignalSpy state(events, &MotionEvents::stateChanged);
        QTRY_COMPARE(events->failure().value_or(QString()), noEventServiceText);
        QCOMPARE(state.count(), 1);
        QVERIFY(!events->isListening());
        QCOMPARE(delays_.pending(), 0); // no next try of its own
        QCOMPARE(count(device, QStringLiteral("CreatePullPointSubscription")), 0);

        device.options().events = true; // a firmware update
        events->retryNow();
        QTRY_VERIFY(events->isListening());
        QVERIFY(!events->failure());
    }

    void wrongPassword_data()
    {
        QTest::addColumn<bool>("failedAuthentication");
        QTest::addColumn<bool>("digest");
        QTest::newRow("ter:NotAuthorized, 400") << false << false;
        QTest::newRow("wsse:FailedAuthentication, 500") << true << false;
        QTest::newRow("HTTP Digest") << false << true;
    }

    void wrongPassword()
    {
        QFETCH(bool, failedAuthentication);
        QFETCH(bool, digest);
        FakeOnvifDevice::Options options = offClock();
        options.failedAuthenticationFault = failedAuthentication;
        if (digest)
            options.digest = DigestGuard::Options{"admin", "s3cret"};
        FakeOnvifDevice device(options);
        MotionEvents* events = listenTo(cameraAt(device.deviceService(), "wrong"));
        QTRY_COMPARE(events->failure().value_or(QString()), refusedText);
        QVERIFY(!events->isListening());
        // Tried once, and not again before retryNow: a camera may lock the account.
        QCOMPARE(delays_.pending(), 0);
        if (digest) {
            QCOMPARE(device.authorizationAttempts(QStringLiteral("GetSystemDateAndTime")), 1);
            QCOMPARE(device.authorizationAttempts(QStringLiteral("GetServices")), 1);
            QCOMPARE(device.requests().size(), 4);
        } else {
            QCOMPARE(device.operationNames(),
                     (QList<QString>{"GetSystemDateAndTime", "GetServices"}));
        }
    }

    // A camera that takes requests and never answers is tried again as streams are: 2, 4 …
    // seconds after each failure, from the start on retryNow().
    void silentCameraIsTriedAgainWithBackOff()
    {
        HttpTestServer server;
        server.setFallback(HttpTestServer::silence());
        MotionEvents* events = listenTo(cameraAt(server.url("/onvif/device_service")));
        QTRY_COMPARE(server.requests().size(), 1);
        QVERIFY(delays_.fireNext(OnvifClient::answerTimeout));
        QCOMPARE(events->failure().value_or(QString()), noAnswerText);
        QVERIFY(delays_.fireNext(backOffDelay(1)));
        QTRY_COMPARE(server.requests().size(), 2);
        QVERIFY(delays_.fireNext(OnvifClient::answerTimeout));
        QCOMPARE(delays_.pending(), 1);
        QCOMPARE(delays_.requested().last(), std::chrono::milliseconds(backOffDelay(2)));

        events->retryNow();
        QTRY_COMPARE(server.requests().size(), 3);
        QVERIFY(delays_.fireNext(OnvifClient::answerTimeout));
        QCOMPARE(delays_.requested().last(), std::chrono::milliseconds(backOffDelay(1)));
        QCOMPARE(events->failure().value_or(QString()), noAnswerText);
    }

    // What cameras write beyond the fake's own form: prefixes of their own, 1 and 0, no
    // PropertyOperation, topics the filter should have kept out.
    void messagesAsCamerasWriteThem_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("expected"); // topic, operation, motion; empty: left out
        QTest::newRow("prefix of its own, 1")
            << QByteArray("<wsnt:Topic>ns0:RuleEngine/CellMotionDetector/Motion</wsnt:Topic>"
                          "<wsnt:Message><tt:Message PropertyOperation=\"Changed\"><tt:Data>"
                          "<tt:SimpleItem Name=\"IsMotion\" Value=\"1\"/></tt:Data>"
                          "</tt:Message></wsnt:Message>")
            << "RuleEngine/CellMotionDetector/Motion changed true";
        QTest::newRow("no PropertyOperation, False")
            << QByteArray("<wsnt:Topic>tns1:VideoSource/MotionAlarm</wsnt:Topic><wsnt:Message>"
                          "<tt:Message><tt:Data><tt:SimpleItem Name=\"State\" Value=\"False\"/>"
                          "</tt:Data></tt:Message></wsnt:Message>")
            << "VideoSource/MotionAlarm changed false";
        QTest::newRow("deleted")
            << QByteArray("<wsnt:Topic>tns1:VideoSource/MotionAlarm</wsnt:Topic><wsnt:Message>"
                          "<tt:Message PropertyOperation=\"Deleted\"/></wsnt:Message>")
            << "VideoSource/MotionAlarm deleted none";
        QTest::newRow("another topic")
            << QByteArray("<wsnt:Topic>tns1:Device/Trigger/DigitalInput</wsnt:Topic>"
                          "<wsnt:Message><tt:Message PropertyOperation=\"Changed\"><tt:Data>"
                          "<tt:SimpleItem Name=\"State\" Value=\"true\"/></tt:Data>"
                          "</tt:Message></wsnt:Message>")
            << QString();
    }

    void messagesAsCamerasWriteThem()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, expected);
        const std::optional<XmlElement> answer = readXml(
            "<tev:PullMessagesResponse xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\" "
            "xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\" "
            "xmlns:tt=\"http://www.onvif.org/ver10/schema\"><wsnt:NotificationMessage>" +
                message + "</wsnt:NotificationMessage></tev:PullMessagesResponse>",
            soapAnswerCeiling);
        QVERIFY(answer);
        QStringList read;
        for (const OnvifMessages::MotionMessage& m : OnvifMessages::motionMessages(*answer))
            read.append(described(m));
        QCOMPARE(read.join(u'|'), expected);
    }

    // A camera that answers every pull at once with nothing, whatever Timeout it was asked for,
    // is not asked in a loop as fast as the network goes.
    void emptyAnswersAtOnceArePaced()
    {
        FakeOnvifDevice::Options options = offClock();
        options.pullHoldCeiling = 0ms;
        FakeOnvifDevice device(options);
        MotionEvents* events = listenTo(cameraAt(device.deviceService()));
        QTRY_VERIFY(events->isListening());
        QTRY_COMPARE(delays_.requested().count(MotionEvents::emptyAnswerPause), 1);
        QCOMPARE(count(device, QStringLiteral("PullMessages")), 1);
        QVERIFY(delays_.fireNext(MotionEvents::emptyAnswerPause));
        QTRY_COMPARE(count(device, QStringLiteral("PullMessages")), 2);
    }
};

VARNO_TEST_GUILESS_MAIN(TestMotionEvents)
#include "test_motion_events.moc"
