// The popup opened again over a camera it showed before: the camera's last picture, dimmed, is
// there from the first paint until the stream has a picture of its own, and only for that camera
// at that address.

#include "popover_fixture.h"
#include "support/test_main.h"

#include "popover/grid_view.h"
#include "popover/popover_view.h"
#include "popover/single_view.h"
#include "popover/tile_view.h"
#include "popover/video_content.h"
#include "support/test_camera_process.h"
#include "viewer/picture_memory.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

using Popup = PopupUnderTest;

// Counts the paints a widget receives.
class PaintProbe : public QObject
{
public:
    explicit PaintProbe(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Reopens a closed popup and returns the picture widget's first paint, grabbed before anything
// else can reach it.
QImage firstPaintAfterReopening(Popup& popup)
{
    popup.env.viewer->setVisible(true);
    popup.env.viewer->sync(); // the grid makes its tiles here
    VideoContent* content = popup.content();
    PaintProbe probe(content);
    popup.view.resize(popup.view.sizeHint());
    popup.view.show();
    if (!QTest::qWaitFor([&] { return probe.paints > 0; }))
        return {};
    return content->grab().toImage();
}

double meanGray(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return sum / std::max<qsizetype>(1, qsizetype(image.width()) * image.height());
}

// The largest difference of a channel between `dimmed` and `original` scaled by `factor`.
int worstDifference(const QImage& dimmed, const QImage& original, double factor)
{
    int worst = 0;
    for (int y = 0; y < dimmed.height(); ++y) {
        for (int x = 0; x < dimmed.width(); ++x) {
            const QRgb a = dimmed.pixel(x, y);
            const QRgb b = original.pixel(x, y);
            const auto off = [&](int got, int was) {
                worst = std::max(worst, int(std::lround(std::abs(got - was * factor))));
            };
            off(qRed(a), qRed(b));
            off(qGreen(a), qGreen(b));
            off(qBlue(a), qBlue(b));
        }
    }
    return worst;
}

enum class Edit { rename, newAddress, newKind, anotherCamera, deletion };
enum class Surface { captureSession, readyPlayer, loadingPlayer };

} // namespace

Q_DECLARE_METATYPE(Viewer::Mode)
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Surface)

class TestRememberedPicture : public QObject
{
    Q_OBJECT

private:
    TestCameraProcess testcam_;

    CameraSource testcamCamera() const
    {
        return camera(QStringLiteral("Porch"), true, SourceKind::mjpeg,
                      testcam_.stream(QStringLiteral("size=320x180&fps=10")).toString());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(testcam_.start());
    }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        testcam_.setPaused(false);
    }

    void reopenDrawsRememberedPicture_data()
    {
        QTest::addColumn<Viewer::Mode>("mode");
        QTest::newRow("single view") << Viewer::Mode::single;
        QTest::newRow("grid tile") << Viewer::Mode::grid;
    }

    // The camera is paused while the popup is closed: whatever the reopened popup paints can only
    // be the remembered picture.
    void reopenDrawsRememberedPicture()
    {
        QFETCH(Viewer::Mode, mode);
        Popup popup({testcamCamera()}, mode);
        QTRY_VERIFY(!popup.stream().frame().isNull());
        // Closed right after the grab, with no turn of the event loop between: the picture
        // remembered is the one grabbed.
        const QImage live = popup.content()->grab().toImage();
        popup.close();
        testcam_.setPaused(true);

        const QImage reopened = firstPaintAfterReopening(popup);

        QVERIFY(!reopened.isNull());
        QCOMPARE(popup.stream().status(), Status::connecting());
        QVERIFY(popup.stream().frame().isNull());
        QCOMPARE(reopened.size(), live.size());
        const double factor = meanGray(reopened) / meanGray(live);
        QVERIFY2(factor > 0.2 && factor < 0.8, qPrintable(QString::number(factor)));
        // The same picture throughout, only darker.
        QVERIFY(worstDifference(reopened, live, factor) <= 6);

        testcam_.setPaused(false);
        QTRY_VERIFY(!popup.stream().frame().isNull());
        QVERIFY(meanGray(popup.content()->grab().toImage()) > meanGray(reopened) / factor * 0.8);
    }

    void rememberedPictureFollowsTheCamera_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("kept");
        QTest::newRow("renamed") << Edit::rename << true;
        QTest::newRow("new address") << Edit::newAddress << false;
        QTest::newRow("new kind") << Edit::newKind << false;
        QTest::newRow("another camera at the same address") << Edit::anotherCamera << false;
        QTest::newRow("deleted") << Edit::deletion << false;
    }

    void rememberedPictureFollowsTheCamera()
    {
        QFETCH(Edit, edit);
        QFETCH(bool, kept);
        const CameraSource porch = testcamCamera();
        Popup popup({porch}, Viewer::Mode::single);
        QTRY_VERIFY(!popup.stream().frame().isNull());
        popup.close();
        testcam_.setPaused(true);
        QVERIFY(!popup.env.viewer->pictures().picture(porch).isNull());

        CameraSource shown = porch;
        QList<CameraSource> cameras;
        switch (edit) {
        case Edit::rename:
            shown.name = QStringLiteral("Back door");
            cameras = {shown};
            break;
        case Edit::newAddress:
            shown.url = testcam_.stream(QStringLiteral("size=320x180&fps=5")).toString();
            cameras = {shown};
            break;
        case Edit::newKind:
            shown.kind = SourceKind::snapshot;
            cameras = {shown};
            break;
        case Edit::anotherCamera:
            shown = camera(QStringLiteral("Garage"), true, SourceKind::mjpeg, porch.url);
            cameras = {porch, shown};
            break;
        case Edit::deletion:
            break;
        }
        popup.env.store->setSources(cameras);
        if (!cameras.isEmpty())
            popup.env.store->setSelectedID(shown.id);

        QCOMPARE(!popup.env.viewer->pictures().picture(shown).isNull(), kept);
        if (edit == Edit::deletion) {
            // Not even a camera added again with the same id and address gets it back.
            popup.env.store->setSources({porch});
            QVERIFY(popup.env.viewer->pictures().picture(porch).isNull());
            return;
        }
        const QImage reopened = firstPaintAfterReopening(popup);
        QVERIFY(!reopened.isNull());
        QCOMPARE(popup.stream().source(), std::optional(shown));
        QCOMPARE(popup.content()->hasPicture(), kept);
        QCOMPARE(meanGray(reopened) > 0, kept);
    }

    void gridAddressEdit_data()
    {
        QTest::addColumn<Viewer::Mode>("takenIn");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("kept");
        QTest::newRow("picture from the grid stream")
            << Viewer::Mode::grid << QSize(160, 90) << false;
        QTest::newRow("picture from the main stream")
            << Viewer::Mode::single << QSize(320, 180) << true;
    }

    // A picture from the grid stream stands for the camera, in the single view too, until the
    // grid address changes; one from the main stream stays through that edit.
    void gridAddressEdit()
    {
        QFETCH(Viewer::Mode, takenIn);
        QFETCH(QSize, size);
        QFETCH(bool, kept);
        CameraSource porch = testcamCamera();
        porch.gridURL = testcam_.stream(QStringLiteral("size=160x90&fps=10")).toString();
        Popup popup({porch}, takenIn);
        QTRY_VERIFY(!popup.stream().frame().isNull());
        popup.close();
        QCOMPARE(popup.env.viewer->pictures().picture(porch).size(), size);

        CameraSource edited = porch;
        edited.gridURL = testcam_.stream(QStringLiteral("size=160x90&fps=5")).toString();
        popup.env.store->setSources({edited});

        QCOMPARE(!popup.env.viewer->pictures().picture(edited).isNull(), kept);
    }

    void surfacePictureIsRemembered_data()
    {
        QTest::addColumn<Surface>("surface");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("local camera") << Surface::captureSession << true;
        QTest::newRow("player on show") << Surface::readyPlayer << true;
        QTest::newRow("player still loading") << Surface::loadingPlayer << false;
    }

    // Players and local cameras paint their own pictures: theirs is taken as the stream lets go
    // of the surface, if it was on show.
    void surfacePictureIsRemembered()
    {
        QFETCH(Surface, surface);
        QFETCH(bool, remembered);
        SilentServer server;
        const CameraSource porch =
            camera(QStringLiteral("Porch"), true, SourceKind::mjpeg, server.url());
        Popup popup({porch}, Viewer::Mode::single);
        const PipelineSink& sink = popup.env.sinkOf(popup.stream());
        RecordingPipelines::Surface& published = popup.env.pipelines.records().constLast()->surface;
        if (surface == Surface::captureSession) {
            sink.setCaptureSession(&published);
        } else {
            sink.setPlayer(&published);
            sink.setPlayerReady(surface == Surface::readyPlayer);
        }

        popup.close();

        QCOMPARE(popup.env.viewer->pictures().picture(porch),
                 remembered ? published.currentPicture() : QImage());
    }

    // A failure shows the failure block on black, as on a first opening.
    void failureEndsRememberedPicture()
    {
        SilentServer server;
        const CameraSource porch =
            camera(QStringLiteral("Porch"), true, SourceKind::mjpeg, server.url());
        Popup popup({porch}, Viewer::Mode::single);
        popup.env.sinkOf(popup.stream()).deliver(halvesPicture(160, 90));
        popup.close();
        popup.open();
        QVERIFY(popup.content()->hasPicture());

        popup.env.sinkOf(popup.stream()).fail(QStringLiteral("Gone."), false);

        QVERIFY(!popup.content()->hasPicture());
        QCOMPARE(meanGray(popup.content()->grab().toImage()), 0.0);
    }
};

VARNO_TEST_MAIN(TestRememberedPicture)
#include "test_remembered_picture.moc"
