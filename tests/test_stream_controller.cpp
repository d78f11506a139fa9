/*
 * Drives the stream controller through starts, stops, failures and retries without real cameras or
 * timers. A recorder takes the place of the pipeline factory and keeps a record of each pipeline
 * made; the tests then act as that pipeline by calling its sink and watch the controller's state.
 * Delays wait until they are fired by hand, apart from one test with shortened real timers. Device
 * cameras get their pipeline inside start(), while kinds that need a token get it later from the
 * event loop, so tests with those wait for the record to appear.
 */
#include "sources/keychain.h"
#include "stream/stream_controller.h"
#include "stream/video_surface.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/recording_pipelines.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace std::chrono_literals;

namespace {

QImage picture(int width, int height, QColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A local camera: its kind reads no token, so its pipeline is made inside start().
CameraSource camera(SourceKind kind = SourceKind::device)
{
    CameraSource source;
    source.id = QUuid::createUuid();
    source.name = QStringLiteral("Porch");
    source.kind = kind;
    source.url = QStringLiteral("http://127.0.0.1:9/");
    return source;
}

} // namespace

class TestStreamController : public QObject
{
    Q_OBJECT

private:
    // One directory serves all tests of the class, so the settings file outlives a single test and
    // init() has to clear it.
    QTemporaryDir dir_;
    std::shared_ptr<QSettings> settings_;
    std::shared_ptr<MemoryTokenBackend> tokens_;
    ManualDelays delays_;
    RecordingPipelines pipelines_;
    std::unique_ptr<StreamController> controller_;

private Q_SLOTS:
    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        settings_ = std::make_shared<QSettings>(dir_.filePath(QStringLiteral("settings.conf")),
                                                QSettings::IniFormat);
        // Without this, aspects saved by earlier tests would stay in the file for the later ones.
        settings_->clear();
        tokens_ = MemoryTokenBackend::install();
        // New recorders start with no requests and no pipelines, so tests can compare totals. They
        // have to be replaced before the controller takes its factories from them.
        delays_ = ManualDelays();
        pipelines_ = RecordingPipelines();
        controller_ = std::make_unique<StreamController>(nullptr, settings_, delays_.factory(),
                                                         pipelines_.factory());
    }

    void cleanup()
    {
        // Comes first, so that a token read still held back by a failed test can finish. The
        // limits are static and would otherwise carry over into the next test.
        tokens_->release();
        Keychain::setResponseLimits(Keychain::defaultAnswerLimit,
                                    Keychain::defaultUnavailablePause);
        controller_->stop();
        controller_.reset();
    }

    void startWithoutCamera()
    {
        controller_->start(std::nullopt);
        QCOMPARE(controller_->status(), Status::failed(QStringLiteral("No camera added yet.")));
        QVERIFY(!controller_->source());
        QVERIFY(pipelines_.records().isEmpty());
    }

    void startTakesItsOwnSource()
    {
        const CameraSource porch = camera();
        controller_->start(porch);
        // The camera passed in is the controller's own. Replacing the running stream must not lose
        // it, although a stop clears source().
        controller_->start(controller_->source());
        QCOMPARE(controller_->source(), porch);
        QCOMPARE(controller_->status(), Status::connecting());
        QCOMPARE(pipelines_.records().size(), 2);
        QCOMPARE(pipelines_.records().last()->context.source, porch);
    }

    void stopDestroysThePipeline()
    {
        controller_->start(camera());
        QVERIFY(pipelines_.records().last()->alive);
        controller_->stop();
        QVERIFY(!pipelines_.records().last()->alive);
        controller_->start(camera());
        controller_->start(camera());
        // Index 1 is the pipeline of the second start. A new start destroys its predecessor
        // without a stop() in between.
        QVERIFY(!pipelines_.records().at(1)->alive);
        QVERIFY(pipelines_.records().at(2)->alive);
    }

    void surfaceWithdrawnBeforeItsPipelineGoes()
    {
        controller_->start(camera());
        RecordingPipelines::Surface* surface = &pipelines_.records().last()->surface;
        pipelines_.last()->setPlayer(surface);
        pipelines_.last()->setPlayerReady(true);
        QCOMPARE(controller_->player(), surface);

        bool pipelineAliveWhenWithdrawn = false;
        // As the context object it ends the connection when the test returns. The lambda refers to
        // a local variable, and the controller lives on until cleanup(), whose stop() could still
        // emit.
        QObject listening;
        connect(controller_.get(), &StreamController::playerChanged, &listening,
                [&] { pipelineAliveWhenWithdrawn = pipelines_.records().last()->alive; });
        controller_->stop();
        // Whoever shows the surface must be able to let go of it while the pipeline still exists;
        // the other order would leave a listener with a surface whose pipeline is gone.
        QVERIFY(pipelineAliveWhenWithdrawn);
        QVERIFY(!controller_->player());
        QVERIFY(!controller_->playerReady());
    }

    void picturesFromAnotherThreadCoalesce()
    {
        controller_->start(camera());
        // A copy of the sink, as a pipeline would hold it. It is posted to from the other thread
        // while the controller stays on this one.
        const PipelineSink sink = *pipelines_.last();
        QSignalSpy frames(controller_.get(), &StreamController::frameChanged);

        QThread* producer = QThread::create([&] {
            sink.post(picture(10, 10));
            sink.post(picture(20, 10));
            sink.post(picture(30, 10));
        });
        producer->start();
        // Waiting blocks this thread without handling events, so all three pictures are posted
        // before the first can be shown. That makes a single frame change the definite result.
        QVERIFY(producer->wait(5000));
        delete producer;

        QTRY_COMPARE(frames.count(), 1);
        // A further round of events would bring out a second signal if one were still queued. Only
        // the last picture, 30 wide, may remain.
        QCoreApplication::processEvents();
        QCOMPARE(frames.count(), 1);
        QCOMPARE(controller_->frame().width(), 30);
        QCOMPARE(controller_->status(), Status::live());
    }

    void staleGenerationChangesNothing()
    {
        controller_->start(camera());
        // The copy outlives the stop, like one held by a pipeline's worker that has not noticed
        // the end yet.
        const PipelineSink old = *pipelines_.last();
        controller_->stop();
        QVERIFY(!old.isCurrent());

        old.post(picture(10, 10));
        old.postError(QStringLiteral("late"), true);
        // Posted calls take effect in the event loop and need this to be handled, while the calls
        // below act directly. Both ways must be ignored for a stream that has ended.
        QCoreApplication::processEvents();
        old.deliver(picture(10, 10));
        old.fail(QStringLiteral("late"), true);
        old.setAspect(1.0);
        old.setLive();

        QCOMPARE(controller_->status(), Status::idle());
        QVERIFY(controller_->frame().isNull());
        QCOMPARE(controller_->aspect(), StreamController::defaultAspect);
        // The late failures allowed a retry, yet none may be scheduled, or a stopped camera would
        // start again by itself.
        QCOMPARE(delays_.pending(), 0);
    }

    void sinkOutlivesItsController()
    {
        controller_->start(camera());
        const PipelineSink sink = *pipelines_.last();
        controller_.reset(); // without stop(): only releases what it holds
        QVERIFY(!pipelines_.records().last()->alive);
        sink.post(picture(10, 10));
        sink.fail(QStringLiteral("late"), true);
        QVERIFY(!sink.isCurrent());
        // cleanup() calls stop() on the controller without a null check, so the test has to leave
        // one behind.
        controller_ = std::make_unique<StreamController>(nullptr, settings_, delays_.factory(),
                                                         pipelines_.factory());
    }

    void backOffSequenceAndReset()
    {
        const CameraSource porch = camera();
        controller_->start(porch);
        // Looks up the last pipeline on every call, because each retry makes a new one and the
        // sinks of earlier ones no longer count.
        const auto failAgain = [&] {
            pipelines_.last()->fail(QStringLiteral("The stream closed."), true);
        };

        QList<std::chrono::milliseconds> expected;
        // The delay doubles from 2 s to 16 s. The next doubling would give 32 s, so it is held at
        // 30 s from then on.
        for (int seconds : {2, 4, 8, 16, 30, 30}) {
            failAgain();
            QCOMPARE(controller_->status().message,
                     QStringLiteral("The stream closed. Retrying in %1 s\u2026").arg(seconds));
            expected.append(std::chrono::seconds(seconds));
            const qsizetype made = pipelines_.records().size();
            QVERIFY(delays_.fireNext());
            // Firing the delay restarts the stream at once, with no event loop in between, because
            // a device camera needs no token.
            QCOMPARE(pipelines_.records().size(), made + 1); // restarted by the retry
            QCOMPARE(controller_->source(), porch);
        }
        QCOMPARE(delays_.requested(), expected);

        // A delivered picture resets the back-off.
        pipelines_.last()->deliver(picture(64, 48));
        failAgain();
        QCOMPARE(delays_.requested().last(), 2s);

        // So does a start by the user, even right after a retry was scheduled.
        failAgain();
        // No retry fires between these two failures, yet the second one moves the delay on from 2
        // s to 4 s. The start that follows has to undo exactly that.
        QCOMPARE(delays_.requested().last(), 4s);
        controller_->start(porch);
        failAgain();
        QCOMPARE(delays_.requested().last(), 2s);
    }

    // The retry restarts the stream from inside the timer that fired, which drops that very
    // timer: run it with real timers, shortened, under the sanitizers.
    void retryWithRealTimers()
    {
        const DelayFactory real = realDelays();
        StreamController controller(
            nullptr, settings_,
            [real](std::chrono::milliseconds duration, auto done) {
                // Dividing by 200 keeps the proportions but makes the test quick: the delays of 2,
                // 4 and 8 s become 10, 20 and 40 ms.
                return real(duration / 200, std::move(done));
            },
            pipelines_.factory());
        controller.start(camera());
        for (int round = 1; round <= 3; ++round) {
            pipelines_.last()->fail(QStringLiteral("The stream closed."), true);
            // The first pipeline comes from start() and one more from each retry, so round 1 waits
            // for two records and round 3 for four.
            QTRY_COMPARE(pipelines_.records().size(), round + 1);
            QCOMPARE(controller.status(), Status::connecting());
        }
        controller.stop();
    }

    void stopCancelsPendingRetry()
    {
        controller_->start(camera());
        pipelines_.last()->fail(QStringLiteral("The stream closed."), true);
        QCOMPARE(delays_.pending(), 1);

        controller_->stop();
        QCOMPARE(delays_.pending(), 0);
        // fireNext() gives false when nothing is pending, so the cancelled retry really is gone
        // and cannot run later.
        QVERIFY(!delays_.fireNext());
        QCOMPARE(controller_->status(), Status::idle());
    }

    void failureKeepsPictureAndCamera()
    {
        controller_->start(camera());
        pipelines_.last()->deliver(picture(64, 48));
        // The false means that no retry is wanted, so the message stays as given, without the
        // retry text. The last picture and the camera remain available until stop().
        pipelines_.last()->fail(QStringLiteral("Gone."), false);
        QCOMPARE(controller_->status(), Status::failed(QStringLiteral("Gone.")));
        QVERIFY(!controller_->frame().isNull());
        QVERIFY(controller_->source());
    }

    void readyPlayerOwnsThePicture()
    {
        controller_->start(camera());
        pipelines_.last()->setPlayerReady(true);
        pipelines_.last()->setLive();
        // While a player is ready, failures and pictures from the pipeline are ignored, even a
        // failure that would normally lead to a retry. The status stays live and no frame is
        // stored.
        pipelines_.last()->fail(QStringLiteral("Gone."), true);
        pipelines_.last()->deliver(picture(64, 48));
        QCOMPARE(controller_->status(), Status::live());
        QVERIFY(controller_->frame().isNull());
        QCOMPARE(delays_.pending(), 0);
    }

    void setAspectBounds_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        const double start = StreamController::defaultAspect;
        // Both limits are excluded: 0.2 and 5.0 are refused, while 0.21 and 4.99 further down are
        // taken.
        QTest::newRow("lower bound excluded") << 0.2 << start;
        QTest::newRow("upper bound excluded") << 5.0 << start;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << start;
        // Every ordered comparison with NaN is false, so a check that only looked for values below
        // or above the limits would let it through.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << start;
        // A difference of less than 0.01 from the current aspect is dropped, so 1.78 leaves the
        // default in place and 1.79 replaces it.
        QTest::newRow("within 0.01") << 1.78 << start;
        QTest::newRow("beyond 0.01") << 1.79 << 1.79;
        QTest::newRow("just above lower") << 0.21 << 0.21;
        QTest::newRow("just below upper") << 4.99 << 4.99;
    }

    void setAspectBounds()
    {
        QFETCH(double, value);
        QFETCH(double, expected);
        controller_->start(camera());
        pipelines_.last()->setAspect(value);
        QCOMPARE(controller_->aspect(), expected);
    }

    void aspectOfDeliveredPictures_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<double>("expected");
        const double start = StreamController::defaultAspect;
        QTest::newRow("4:3") << picture(640, 480) << 640.0 / 480.0;
        QTest::newRow("one pixel high") << picture(4, 1) << 4.0;
        // 5 by 1 gives exactly 5.0, and 1 by 5 in the next row gives 0.2. Both hit an excluded
        // limit, whereas 4 by 1 is still accepted.
        QTest::newRow("too wide") << picture(5, 1) << start;
        QTest::newRow("tall") << picture(1, 5) << start;
    }

    void aspectOfDeliveredPictures()
    {
        QFETCH(QImage, image);
        QFETCH(double, expected);
        controller_->start(camera());
        pipelines_.last()->deliver(image);
        QCOMPARE(controller_->aspect(), expected);
        // A picture whose aspect is refused still counts as a picture, so the stream goes live in
        // every row.
        QCOMPARE(controller_->status(), Status::live());
    }

    void savedAspectIsUsedByNextStart()
    {
        const CameraSource porch = camera();
        QVERIFY(!controller_->savedAspect(porch.id));
        controller_->start(porch);
        QCOMPARE(controller_->aspect(), StreamController::defaultAspect);

        pipelines_.last()->deliver(picture(640, 480));
        // The aspect is saved as soon as the picture arrives, under a key made from the camera's
        // id.
        QCOMPARE(settings_->value(QStringLiteral("aspect.") + canonicalUuid(porch.id)).toDouble(),
                 640.0 / 480.0);

        // A second controller has no memory of the first one, so the aspect it shows right after
        // start(), before any picture, can only come from the shared settings.
        StreamController other(nullptr, settings_, delays_.factory(), pipelines_.factory());
        other.start(porch);
        QCOMPARE(other.aspect(), 640.0 / 480.0);
        other.stop();
    }

    void stopReturnsToIdle()
    {
        controller_->start(camera());
        pipelines_.last()->deliver(picture(64, 48));
        pipelines_.last()->setHlsURL(QUrl(QStringLiteral("http://127.0.0.1/live.m3u8")));
        // Created after the picture has made the stream live, so that it counts only what stop()
        // emits. One stop must give one change, without a state in between.
        QSignalSpy status(controller_.get(), &StreamController::statusChanged);
        controller_->stop();
        QCOMPARE(controller_->status(), Status::idle());
        QVERIFY(controller_->frame().isNull());
        QVERIFY(!controller_->source());
        QVERIFY(!controller_->hlsURL());
        QCOMPARE(status.count(), 1);
    }

    void tokenReachesThePipeline()
    {
        const CameraSource porch = camera(SourceKind::mjpeg);
        tokens_->seed(canonicalUuid(porch.id), QStringLiteral("abc"));
        controller_->start(porch);
        QCOMPARE(controller_->status(), Status::connecting());
        // This kind needs a token, which is read outside start(). The status is already connecting
        // while the pipeline does not exist yet.
        QTRY_COMPARE(pipelines_.records().size(), 1);
        QCOMPARE(pipelines_.records().last()->context.token, QStringLiteral("abc"));
        QVERIFY(pipelines_.records().last()->context.sink.isCurrent());
    }

    void stopBeforeTheTokenArrivesStartsNothing()
    {
        tokens_->hold();
        controller_->start(camera(SourceKind::snapshot));
        controller_->stop();
        tokens_->release();
        // Waits until the held read has really taken place. The two calls below then handle
        // whatever it posted, so a late answer would have had its chance to make a pipeline before
        // the check.
        QTRY_COMPARE(tokens_->reads(), 1);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(pipelines_.records().isEmpty());
        QCOMPARE(controller_->status(), Status::idle());
    }

    // A keyring that does not answer is not one without the token: the camera says so and
    // retries, later cameras do not wait for the keyring, and its late answer starts them all
    // again at once, with their tokens.
    void keyringThatDoesNotAnswer()
    {
        // 100 ms is the time the keyring gets to answer here; the default would only make the test
        // slower.
        Keychain::setResponseLimits(100ms, 60s);
        const CameraSource porch = camera(SourceKind::mjpeg);
        const CameraSource drive = camera(SourceKind::homeassistant);
        tokens_->seed(canonicalUuid(porch.id), QStringLiteral("abc"));
        tokens_->seed(canonicalUuid(drive.id), QStringLiteral("def"));
        tokens_->hold();
        const Status silent =
            Status::failed(QStringLiteral("The keyring did not answer. Retrying in 2 s\u2026"));

        controller_->start(porch);
        QCOMPARE(controller_->status(), Status::connecting()); // start() did not wait
        QTRY_COMPARE(controller_->status(), silent);
        StreamController second(nullptr, settings_, delays_.factory(), pipelines_.factory());
        second.start(drive);
        // The second camera fails the same way, and each controller schedules its own retry, which
        // makes two pending delays on the shared recorder.
        QTRY_COMPARE(second.status(), silent);
        QVERIFY(pipelines_.records().isEmpty());
        QCOMPARE(delays_.pending(), 2);

        Keychain::setResponseLimits(Keychain::defaultAnswerLimit, 60s); // time for the reads after
        tokens_->release();
        // No delay is fired by hand in this test, so the two pipelines can come only from the
        // keyring's late answer.
        QTRY_COMPARE(pipelines_.records().size(), 2);
        QCOMPARE(delays_.pending(), 0); // started by the answer, not by the back-off
        QCOMPARE(delays_.requested(), (QList<std::chrono::milliseconds>{2s, 2s}));
        const auto tokenOf = [&](const CameraSource& camera) -> std::optional<QString> {
            for (const auto& record : pipelines_.records()) {
                if (record->context.source.id == camera.id)
                    return record->context.token;
            }
            // Returned when no record fits, so that a missing pipeline is told apart from one that
            // was made without a token.
            return QStringLiteral("no pipeline");
        };
        QCOMPARE(tokenOf(porch), QStringLiteral("abc"));
        QCOMPARE(tokenOf(drive), QStringLiteral("def"));
        pipelines_.of(porch.id)->deliver(picture(64, 48));
        QCOMPARE(controller_->status(), Status::live());
        // Both controllers share the keyring and the settings, but a picture for one must not
        // change the status of the other.
        QCOMPARE(second.status(), Status::connecting());
        second.stop();
    }

    // Streams that never go live are ended and started again; local cameras and snapshots, which
    // have their own ways, are left to them.
    void connectingTimeLimit_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("limited");
        QTest::newRow("local camera") << int(SourceKind::device) << false;
        QTest::newRow("snapshot") << int(SourceKind::snapshot) << false;
        QTest::newRow("mjpeg") << int(SourceKind::mjpeg) << true;
        QTest::newRow("player") << int(SourceKind::player) << true;
        QTest::newRow("home assistant") << int(SourceKind::homeassistant) << true;
        QTest::newRow("ffmpeg") << int(SourceKind::ffmpeg) << true;
    }

    void connectingTimeLimit()
    {
        QFETCH(int, kind);
        QFETCH(bool, limited);
        // A clock separate from delays_, so the limit on connecting and the back-off can be fired
        // and counted apart. It has to be set before start(), which begins the first attempt.
        ManualDelays limit;
        controller_->setConnectingClock(limit.factory());
        controller_->start(camera(SourceKind(kind)));
        QTRY_COMPARE(pipelines_.records().size(), 1);
        if (!limited) {
            QVERIFY(limit.requested().isEmpty());
            return;
        }
        QCOMPARE(limit.requested(), QList<std::chrono::milliseconds>{20s});

        // Lets the 20 s run out. The pipeline is destroyed at once, and the failure then goes
        // through the usual back-off, starting at 2 s.
        QVERIFY(limit.fireNext());
        QVERIFY(!pipelines_.records().last()->alive);
        QCOMPARE(controller_->status(),
                 Status::failed(QStringLiteral(
                     "The camera did not answer within 20 s. Retrying in 2 s\u2026")));
        QCOMPARE(delays_.requested(), QList<std::chrono::milliseconds>{2s});

        // Each attempt has its own time; one that goes live in time keeps running.
        QVERIFY(delays_.fireNext());
        // Checked before waiting for the second pipeline, as the limit runs from the start of the
        // attempt and so includes the time spent reading the token.
        QCOMPARE(limit.pending(), 1);
        QTRY_COMPARE(pipelines_.records().size(), 2);
        pipelines_.last()->deliver(picture(64, 48));
        // Going live cancels the limit; otherwise a healthy stream would be ended 20 s after its
        // start.
        QCOMPARE(limit.pending(), 0);
        QCOMPARE(controller_->status(), Status::live());
        QVERIFY(pipelines_.records().last()->alive);
    }

    // A player or local camera that was live again waits 2 s after its next drop, although its
    // pictures never pass through deliver().
    void backOffRestartsAfterAnyKindWasLive_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("player") << int(SourceKind::player);
        QTest::newRow("local camera") << int(SourceKind::device);
    }

    void backOffRestartsAfterAnyKindWasLive()
    {
        QFETCH(int, kind);
        const bool player = SourceKind(kind) == SourceKind::player;
        controller_->start(camera(SourceKind(kind)));
        for (int attempt = 1; attempt <= 3; ++attempt) {
            QTRY_COMPARE(pipelines_.records().size(), attempt);
            pipelines_.last()->fail(QStringLiteral("The stream closed."), true);
            QVERIFY(delays_.fireNext());
        }
        // Three failures without ever going live bring the delay to 8 s, so a fourth in a row
        // would wait 16 s. That makes the 2 s at the end a clear sign of a reset.
        QCOMPARE(delays_.requested(), (QList<std::chrono::milliseconds>{2s, 4s, 8s}));

        QTRY_COMPARE(pipelines_.records().size(), 4);
        const PipelineSink* sink = pipelines_.last();
        if (player)
            sink->setPlayerReady(true);
        sink->setLive();
        QCOMPARE(controller_->status(), Status::live());
        // The player has to give up being ready first, because failures are ignored while it is,
        // as readyPlayerOwnsThePicture() shows.
        if (player)
            sink->setPlayerReady(false);
        sink->fail(QStringLiteral("The stream closed."), true);
        QCOMPARE(controller_->status(),
                 Status::failed(QStringLiteral("The stream closed. Retrying in 2 s\u2026")));
    }
};

VARNO_TEST_GUILESS_MAIN(TestStreamController)
#include "test_stream_controller.moc"
