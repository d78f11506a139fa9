/*
 * Builds the popup's view over a fixture of cameras and checks how its size follows the mode, the
 * set width, the picture's shape and the free screen area, and how a grid tile hands its camera to
 * the single view. Each test makes a PopupSetup, acts on the viewer, the store or the view, and
 * compares sizes and state. Layout tests put made-up pictures straight into a stream's sink; only
 * the grid address test waits for real ones, from a camera process the class shares. Child
 * geometry is read only after the view was resized to its sizeHint.
 */
#include "popover_fixture.h"
#include "support/test_main.h"

#include "popover/bottom_bar.h"
#include "popover/grid_view.h"
#include "popover/popover_view.h"
#include "popover/single_view.h"
#include "popover/tile_view.h"
#include "popover/video_content.h"
#include "support/test_camera_process.h"

#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// The order of the members matters: the view refers to the fixture's viewer and browser, so the
// fixture must be built before it and destroyed after it.
struct PopupSetup
{
    PopoverFixture env;
    PopoverView view;

    explicit PopupSetup(const QList<CameraSource>& cameras)
        : env(cameras), view(*env.viewer, *env.browser, [] {})
    {
        // The view is synced, sized and shown here, before a test attaches its signal spy, so the
        // spy counts only what the test itself causes.
        env.viewer->setVisible(true);
        env.viewer->sync();
        view.resize(view.sizeHint());
        view.show();
    }

    // The bar's height can vary with font and style, so tests ask for it and give fixed numbers
    // for the camera area alone.
    int barHeight() const { return view.bottomBar()->sizeHint().height(); }
};

} // namespace

Q_DECLARE_METATYPE(SourceKind)

class TestPopoverView : public QObject
{
    Q_OBJECT

private:
    // Started once for the class; a test picks the picture size through the address's query.
    TestCameraProcess testcam_;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(testcam_.start({QStringLiteral("--fps"), QStringLiteral("10"),
                                QStringLiteral("--ring"), QStringLiteral("4")}));
    }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void singleSizes_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<QSize>("camera");

        QTest::newRow("default") << 400.0 << QSize(400, 225);
        // At 16:9 a width of 600 gives 337.5, rounded up to 338; 400 gives exactly 225.
        QTest::newRow("600") << 600.0 << QSize(600, 338);
    }

    void singleSizes()
    {
        QFETCH(double, width);
        QFETCH(QSize, camera);
        // The fetched `camera` hides the helper function of that name, hence the `::`.
        PopupSetup s({::camera(QStringLiteral("Porch"))});
        QSignalSpy resized(&s.view, &PopoverView::preferredSizeChanged);

        s.view.setPopoverWidth(width);
        s.view.resize(s.view.sizeHint());

        // 400 is the width the view already has, so setting it again must stay silent; a real
        // change signals exactly once.
        QCOMPARE(resized.count(), width == 400 ? 0 : 1);
        QCOMPARE(s.view.sizeHint(), QSize(camera.width(), camera.height() + s.barHeight()));
        QCOMPARE(s.view.singleView()->geometry(), QRect(QPoint(0, 0), camera));
        QCOMPARE(s.view.bottomBar()->geometry(),
                 QRect(0, camera.height(), camera.width(), s.barHeight()));
    }

    void followsPictureAspect()
    {
        PopupSetup s({camera(QStringLiteral("Porch"))});
        QSignalSpy resized(&s.view, &PopoverView::preferredSizeChanged);
        StreamController& single = s.env.viewer->single();

        // At a width of 400 this portrait picture would be 711 high (400 × 160 / 90). The 500
        // expected below shows that the height is capped while the width stays.
        s.env.sinkOf(single).deliver(halvesPicture(90, 160));

        QCOMPARE(resized.count(), 1);
        QCOMPARE(s.view.sizeHint(), QSize(400, 500 + s.barHeight()));
    }

    void gridMode()
    {
        PopupSetup s({camera(QStringLiteral("Porch"), true), camera(QStringLiteral("Yard"), true),
                      camera(QStringLiteral("Garage"), false)});
        QSignalSpy resized(&s.view, &PopoverView::preferredSizeChanged);

        s.env.viewer->setMode(Viewer::Mode::grid);

        // The switch may signal more than once; what counts is the size it ends at.
        QVERIFY(resized.count() >= 1);
        QVERIFY(!s.view.singleView());
        QVERIFY(s.view.gridView());
        QCOMPARE(s.view.gridView()->tileViews().size(), 2);
        // The grid is half as wide again as the single view: 400 × 3 / 2 = 600. Two cameras share
        // one row, each nearly 300 wide and so about 168 high; the third, added below, opens a
        // second row and brings the height to 338.
        QCOMPARE(s.view.sizeHint(), QSize(600, 168 + s.barHeight()));

        resized.clear();
        s.env.store->setInGrid(s.env.store->sources().at(2).id, true);
        s.env.viewer->sync();
        // The change in the store and the sync after it must add up to a single resize.
        QCOMPARE(resized.count(), 1);
        QCOMPARE(s.view.gridView()->tileViews().size(), 3);
        QCOMPARE(s.view.sizeHint(), QSize(600, 338 + s.barHeight()));
    }

    // A stored width of 1000 on a small screen: the popup is clamped to the free area and its
    // views scale down together; where the exact sizes fit, they hold.
    void clampedToTheScreen_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("camera"); // the exact camera area, or empty when clamped

        const QSize wide(160, 90);
        const QSize tall(90, 160);
        // The width of 1000 becomes 1500 in the grid, and 1500 × 9 / 16 = 843.75 rounds to 844.
        // That leaves 208 of the 1052 for the bar.
        QTest::newRow("grid, large screen")
            << true << wide << QSize(1920, 1052) << QSize(1500, 844);
        QTest::newRow("grid, 1280 × 800") << true << wide << QSize(1280, 800) << QSize();
        // Here only the width is short: 1200 is high enough for the full 844 and the bar.
        QTest::newRow("grid, narrow screen") << true << wide << QSize(1024, 1200) << QSize();
        // The single view has no factor of 3 / 2, so 1000 fits within 1280 and the height is
        // 562.5, rounded to 563.
        QTest::newRow("single, 1280 × 800")
            << false << wide << QSize(1280, 800) << QSize(1000, 563);
        // The width of 1000 would fit into 1280, so it is the height that forces the clamp.
        QTest::newRow("single portrait, 1280 × 800")
            << false << tall << QSize(1280, 800) << QSize();
    }

    void clampedToTheScreen()
    {
        QFETCH(bool, grid);
        QFETCH(QSize, picture);
        QFETCH(QSize, available);
        QFETCH(QSize, camera);

        PopupSetup s({::camera(QStringLiteral("Porch"), true)});
        s.env.sinkOf(s.env.viewer->single())
            .deliver(halvesPicture(picture.width(), picture.height()));
        if (grid)
            s.env.viewer->setMode(Viewer::Mode::grid);
        s.view.setPopoverWidth(1000);
        s.view.setAvailableSize(available);
        const QSize size = s.view.sizeHint();
        s.view.resize(size);

        if (!camera.isEmpty()) {
            QCOMPARE(size, QSize(camera.width(), camera.height() + s.barHeight()));
            // The fitted width is counted in single-view terms: it is 1000 for the grid row too,
            // whose view is 1500 wide.
            QCOMPARE(s.view.fittedWidth(), 1000.0);
            return;
        }
        QVERIFY2(size.width() <= available.width() && size.height() <= available.height(),
                 qPrintable(QStringLiteral("%1 × %2").arg(size.width()).arg(size.height())));
        // As large as fits: one side (nearly) touches the free area's edge.
        QVERIFY(available.width() - size.width() <= 2 || available.height() - size.height() <= 2);
        QVERIFY(s.view.fittedWidth() < 1000);
        // QRect's bottom() is the last row inside the rectangle, so a bar that ends flush with the
        // view gives the height less one.
        QCOMPARE(s.view.bottomBar()->geometry().bottom(), size.height() - 1);
        QCOMPARE(s.view.bottomBar()->width(), size.width());
    }

    void clickOnTileEnlargesIt()
    {
        const CameraSource yard = camera(QStringLiteral("Yard"), true);
        PopupSetup s({camera(QStringLiteral("Porch"), true), yard});
        s.env.viewer->setMode(Viewer::Mode::grid);
        s.view.resize(s.view.sizeHint());
        // A guarded pointer, which turns null when the grid is deleted; the last check relies on
        // that.
        QPointer<GridView> grid = s.view.gridView();
        TileView* tile = grid->tileViews().at(1);
        QCOMPARE(tile->source().id, yard.id);

        // The click takes the grid down, so `tile` must not be used after this line.
        QTest::mouseClick(tile, Qt::LeftButton);

        QCOMPARE(s.env.viewer->mode(), Viewer::Mode::single);
        QCOMPARE(s.env.store->selectedID(), std::optional(yard.id));
        QVERIFY(s.view.singleView());
        QCOMPARE(s.env.viewer->single().source(), std::optional(yard));
        QCOMPARE(s.view.sizeHint().width(), 400);
        // Polled, as the grid may outlive the click that its own tile is still handling.
        QTRY_VERIFY(!grid);
    }

    void gridTileStreamsTheGridAddress_data()
    {
        QTest::addColumn<SourceKind>("kind");
        QTest::newRow("mjpeg") << SourceKind::mjpeg;
        QTest::newRow("snapshot") << SourceKind::snapshot;
    }

    // One camera serves both streams, told apart by their sizes: at the grid's bound of 960 the
    // 1280 × 720 main stream comes as 960 × 540 and the 4:3 grid stream as its own 320 × 240; at
    // the single view's 400 the main stream comes as 400 × 225.
    void gridTileStreamsTheGridAddress()
    {
        QFETCH(SourceKind, kind);
        // The kind picks the endpoint, the query the picture's size, so a frame's size tells which
        // address it came from.
        const auto address = [&](const char* size) {
            const QString query = QStringLiteral("size=") + QLatin1String(size);
            return (kind == SourceKind::mjpeg ? testcam_.stream(query) : testcam_.snapshot(query))
                .toString();
        };
        CameraSource porch = camera(QStringLiteral("Porch"), true, kind, address("1280x720"));
        // Yard gets no grid address, so its tile has to fall back to the main one.
        porch.gridURL = address("320x240");
        const CameraSource yard = camera(QStringLiteral("Yard"), true, kind, address("1280x720"));
        PopupSetup s({porch, yard});
        s.env.viewer->setMode(Viewer::Mode::grid);

        const QList<Viewer::Tile> tiles = s.env.viewer->tiles();
        QCOMPARE(tiles.size(), 2);
        for (const Viewer::Tile& tile : tiles)
            QCOMPARE(tile.stream->maxPixelSize(), std::optional(Viewer::gridPixelSize));
        QTRY_COMPARE_WITH_TIMEOUT(tiles.at(0).stream->frame().size(), QSize(320, 240), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(tiles.at(1).stream->frame().size(), QSize(960, 540), 15000);
        // The tile's stream reports the camera as configured, not a copy with the grid address in
        // place of the main one.
        QCOMPARE(tiles.at(0).stream->source(), std::optional(porch));
        // The grid stream's shape is not the one the single view opens at.
        QVERIFY(!StreamController::savedAspect(porch.id, s.env.settings));

        {
            // Gone before the grid it belongs to goes.
            const std::unique_ptr<QMenu> menu =
                s.view.gridView()->tileViews().constFirst()->makeContextMenu();
            // The entry is taken by position, so its text is checked before it is triggered.
            QCOMPARE(menu->actions().constFirst()->text(), QStringLiteral("Enlarge"));
            menu->actions().constFirst()->trigger();
        }

        StreamController& single = s.env.viewer->single();
        QCOMPARE(s.env.viewer->mode(), Viewer::Mode::single);
        QCOMPARE(single.source(), std::optional(porch));
        // The 4:3 shape of the tile's stream must not carry over; the single view starts at the
        // default until its own picture arrives.
        QCOMPARE(single.aspect(), StreamController::defaultAspect);
        // Until the main stream's first picture, the grid's stands in for it.
        QVERIFY(s.view.singleView()->videoContent()->hasPicture());
        QTRY_COMPARE_WITH_TIMEOUT(single.frame().size(), QSize(400, 225), 15000);
        // The newest pipeline is the single view's, and it must have been opened with the main
        // address, not `gridURL`.
        QCOMPARE(s.env.pipelines.records().constLast()->context.source.url, porch.url);
    }
};

VARNO_TEST_MAIN(TestPopoverView)
#include "test_popover_view.moc"
