#include "stream/stream_controller.h"
#include "support/manual_delays.h"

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

// An MJPEG camera whose address cannot be used: starting it fails at once, without retry and
// without any network, but leaves the camera in place, so failures can be driven by hand.
CameraSource unusableCamera()
{
    CameraSource source;
    source.id = QUuid::createUuid();
    source.name = QStringLiteral("Porch");
    source.kind = SourceKind::mjpeg;
    source.url = QStringLiteral("no scheme here");
    return source;
}

} // namespace

class TestStreamController : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::shared_ptr<QSettings> settings_;
    ManualDelays delays_;
    std::unique_ptr<StreamController> controller_;

private Q_SLOTS:
    void init()
    {
        settings_ = std::make_shared<QSettings>(dir_.filePath(QStringLiteral("settings.conf")),
                                                QSettings::IniFormat);
        settings_->clear();
        delays_ = ManualDelays();
        controller_ = std::make_unique<StreamController>(nullptr, settings_, delays_.factory());
    }

    void cleanup()
    {
        controller_->stop();
        controller_.reset();
    }

    void startWithoutCamera()
    {
        controller_->start(std::nullopt);
        QCOMPARE(controller_->status(), Status::failed(QStringLiteral("No camera added yet.")));
        QVERIFY(!controller_->source());
    }

    void unusableAddressFailsWithoutRetry()
    {
        controller_->start(unusableCamera());
        QCOMPARE(controller_->status(), Status::failed(QStringLiteral("The address is not valid.")));
        QCOMPARE(delays_.pending(), 0);
        QVERIFY(controller_->source());
    }

    void picturesFromAnotherThreadCoalesce()
    {
        controller_->start(unusableCamera());
        const int64_t gen = controller_->generation();
        QSignalSpy frames(controller_.get(), &StreamController::frameChanged);

        QThread* producer = QThread::create([&] {
            controller_->post(picture(10, 10), gen);
            controller_->post(picture(20, 10), gen);
            controller_->post(picture(30, 10), gen);
        });
        producer->start();
        QVERIFY(producer->wait(5000));
        delete producer;

        QTRY_COMPARE(frames.count(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(frames.count(), 1);
        QCOMPARE(controller_->frame().width(), 30);
        QCOMPARE(controller_->status(), Status::live());
    }

    void staleGenerationChangesNothing()
    {
        controller_->start(unusableCamera());
        const int64_t old = controller_->generation();
        controller_->stop();

        controller_->post(picture(10, 10), old);
        controller_->postError(QStringLiteral("late"), old, true);
        QCoreApplication::processEvents();
        controller_->deliver(picture(10, 10), old);
        controller_->fail(QStringLiteral("late"), old, true);

        QCOMPARE(controller_->status(), Status::idle());
        QVERIFY(controller_->frame().isNull());
        QCOMPARE(delays_.pending(), 0);
    }

    void backOffSequenceAndReset()
    {
        const CameraSource camera = unusableCamera();
        controller_->start(camera);
        const auto failAgain = [&] {
            controller_->fail(QStringLiteral("The stream closed."), controller_->generation(), true);
        };

        QList<std::chrono::milliseconds> expected;
        for (int seconds : {2, 4, 8, 16, 30, 30}) {
            failAgain();
            QCOMPARE(controller_->status().message,
                     QStringLiteral("The stream closed. Retrying in %1 s\u2026").arg(seconds));
            expected.append(std::chrono::seconds(seconds));
            QVERIFY(delays_.fireNext());
            QVERIFY(controller_->source() == camera); // restarted by the retry
        }
        QCOMPARE(delays_.requested(), expected);

        // A delivered picture resets the back-off.
        controller_->deliver(picture(64, 48), controller_->generation());
        failAgain();
        QCOMPARE(delays_.requested().last(), 2s);

        // So does a start by the user, even right after a retry was scheduled.
        failAgain();
        QCOMPARE(delays_.requested().last(), 4s);
        controller_->start(camera);
        failAgain();
        QCOMPARE(delays_.requested().last(), 2s);
    }

    void stopCancelsPendingRetry()
    {
        controller_->start(unusableCamera());
        controller_->fail(QStringLiteral("The stream closed."), controller_->generation(), true);
        QCOMPARE(delays_.pending(), 1);

        controller_->stop();
        QCOMPARE(delays_.pending(), 0);
        QVERIFY(!delays_.fireNext());
        QCOMPARE(controller_->status(), Status::idle());
    }

    void failureKeepsPictureAndCamera()
    {
        controller_->start(unusableCamera());
        controller_->deliver(picture(64, 48), controller_->generation());
        controller_->fail(QStringLiteral("Gone."), controller_->generation(), false);
        QCOMPARE(controller_->status(), Status::failed(QStringLiteral("Gone.")));
        QVERIFY(!controller_->frame().isNull());
        QVERIFY(controller_->source());
    }

    void setAspectBounds_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        const double start = StreamController::defaultAspect;
        QTest::newRow("lower bound excluded") << 0.2 << start;
        QTest::newRow("upper bound excluded") << 5.0 << start;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << start;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << start;
        QTest::newRow("within 0.01") << 1.78 << start;
        QTest::newRow("beyond 0.01") << 1.79 << 1.79;
        QTest::newRow("just above lower") << 0.21 << 0.21;
        QTest::newRow("just below upper") << 4.99 << 4.99;
    }

    void setAspectBounds()
    {
        QFETCH(double, value);
        QFETCH(double, expected);
        controller_->setAspect(value);
        QCOMPARE(controller_->aspect(), expected);
    }

    void zeroHeightPictureUsesHeightOne()
    {
        controller_->start(unusableCamera());
        controller_->deliver(QImage(), controller_->generation());
        QCOMPARE(controller_->aspect(), StreamController::defaultAspect);
        controller_->deliver(picture(4, 1), controller_->generation());
        QCOMPARE(controller_->aspect(), 4.0);
    }

    void savedAspectIsUsedByNextStart()
    {
        const CameraSource camera = unusableCamera();
        QVERIFY(!controller_->savedAspect(camera.id));
        controller_->start(camera);
        QCOMPARE(controller_->aspect(), StreamController::defaultAspect);

        controller_->deliver(picture(640, 480), controller_->generation());
        QCOMPARE(settings_->value(QStringLiteral("aspect.") + canonicalUuid(camera.id)).toDouble(),
                 640.0 / 480.0);

        StreamController other(nullptr, settings_, delays_.factory());
        other.start(camera);
        QCOMPARE(other.aspect(), 640.0 / 480.0);
        other.stop();
    }

    void stopReturnsToIdle()
    {
        controller_->start(unusableCamera());
        controller_->deliver(picture(64, 48), controller_->generation());
        QSignalSpy status(controller_.get(), &StreamController::statusChanged);
        controller_->stop();
        QCOMPARE(controller_->status(), Status::idle());
        QVERIFY(controller_->frame().isNull());
        QVERIFY(!controller_->source());
        QVERIFY(!controller_->hlsURL());
        QCOMPARE(status.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestStreamController)
#include "test_stream_controller.moc"
