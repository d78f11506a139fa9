// How the popup marks a picture that is not quite live, in the single view and in a grid tile: a
// stale picture is dimmed a little under a dot in the connecting colour, and a stream that
// reconnects after it was live says so over its remembered picture.

#include "popover_fixture.h"
#include "support/test_main.h"

#include "popover/bottom_bar.h"
#include "popover/grid_view.h"
#include "popover/popover_view.h"
#include "popover/single_view.h"
#include "popover/spinner.h"
#include "popover/status_dot.h"
#include "popover/status_overlay.h"
#include "popover/tile_view.h"
#include "popover/video_content.h"
#include "widgets/status_color.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// One camera on a server that never answers, so its stream stays connecting until the test
// delivers pictures and failures through its sink.
struct WithSilentServer
{
    SilentServer server;
};

// The server comes first: the camera's address is its.
struct Popup : WithSilentServer, PopupUnderTest
{
    explicit Popup(Viewer::Mode mode)
        : PopupUnderTest({camera(QStringLiteral("Porch"), true, SourceKind::mjpeg, server.url())},
                         mode)
    {
    }

    const PipelineSink& sink() { return env.sinkOf(stream()); }

    StatusOverlay* overlay() const
    {
        if (view.singleView())
            return view.singleView()->statusOverlay();
        return view.gridView()->tileViews().constFirst()->statusOverlay();
    }

    // The colour at the middle of the camera's status dot: the bottom bar's for the single view,
    // the tile label's in the grid.
    QColor dotColour() const
    {
        if (view.singleView()) {
            const QImage dot = view.bottomBar()->statusDot()->grab().toImage();
            return dot.pixelColor(dot.width() / 2, dot.height() / 2);
        }
        TileView* tile = view.gridView()->tileViews().constFirst();
        const QPoint middle =
            tile->label()->geometry().topLeft() + QPoint(7 + 3, tile->label()->height() / 2);
        return tile->grab().toImage().pixelColor(middle);
    }
};

QImage whitePicture()
{
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

int centreGray(VideoContent& content)
{
    const QImage shot = content.grab().toImage();
    return qGray(shot.pixel(shot.width() / 2, shot.height() / 2));
}

} // namespace

Q_DECLARE_METATYPE(Viewer::Mode)

class TestStreamMarks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void bothViews_data()
    {
        QTest::addColumn<Viewer::Mode>("mode");
        QTest::newRow("single view") << Viewer::Mode::single;
        QTest::newRow("grid tile") << Viewer::Mode::grid;
    }

    void stalePictureIsDimmedUnderConnectingDot_data() { bothViews_data(); }

    void stalePictureIsDimmedUnderConnectingDot()
    {
        QFETCH(Viewer::Mode, mode);
        Popup popup(mode);
        // Stale at once; never long enough to count as stalled.
        popup.stream().setWatchTimings({1ms, 1h});
        popup.sink().deliver(whitePicture());
        QCOMPARE(popup.stream().status(), Status::live());

        QTRY_VERIFY(popup.stream().stale());
        QCOMPARE(popup.stream().status(), Status::live());
        const int dimmed = centreGray(*popup.content());
        QVERIFY2(dimmed > 128 && dimmed < 240, qPrintable(QString::number(dimmed)));
        QCOMPARE(popup.dotColour(), statusColor(Status::connecting()));

        popup.stream().setWatchTimings({1h, 1h});
        popup.sink().deliver(whitePicture());
        QVERIFY(!popup.stream().stale());
        QCOMPARE(centreGray(*popup.content()), 255);
        QCOMPARE(popup.dotColour(), statusColor(Status::live()));
    }

    void reconnectingOverRememberedPicture_data() { bothViews_data(); }

    // The retry after a failure connects again over the remembered picture and says so; opening
    // the popup again is a new start, not a reconnection.
    void reconnectingOverRememberedPicture()
    {
        QFETCH(Viewer::Mode, mode);
        Popup popup(mode);
        QCOMPARE(popup.overlay()->notice(), QString());
        popup.sink().deliver(whitePicture());
        popup.sink().fail(QStringLiteral("The connection dropped."), true);
        QCOMPARE(popup.overlay()->notice(), QString());

        QVERIFY(popup.env.delays.fireNext());

        QCOMPARE(popup.stream().status(), Status::connecting());
        QCOMPARE(popup.overlay()->notice(), QStringLiteral("Reconnecting\u2026"));
        QVERIFY(popup.overlay()->spinner()->isVisible());
        QVERIFY(popup.content()->hasPicture());

        popup.sink().deliver(whitePicture());
        QCOMPARE(popup.overlay()->notice(), QString());

        popup.close();
        popup.open();
        QCOMPARE(popup.stream().status(), Status::connecting());
        QVERIFY(popup.content()->hasPicture());
        QCOMPARE(popup.overlay()->notice(), QString());
    }

    // Without a picture to stand in, a reconnecting stream shows the spinner alone.
    void noNoticeWithoutRememberedPicture()
    {
        Popup popup(Viewer::Mode::single);
        popup.sink().setLive();
        popup.sink().fail(QStringLiteral("The connection dropped."), true);
        QVERIFY(popup.env.delays.fireNext());

        QCOMPARE(popup.stream().status(), Status::connecting());
        QCOMPARE(popup.overlay()->notice(), QString());
    }
};

VARNO_TEST_MAIN(TestStreamMarks)
#include "test_stream_marks.moc"
