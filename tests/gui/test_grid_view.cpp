/*
 * Lays out camera tiles in a real GridView and checks their geometry, mouse actions, menus and
 * status dot. GridSetup ties the parts together: it makes one stream controller per camera, hands
 * both to the view as tiles, and records the ids the view asks to enlarge, while addresses sent to
 * the browser are collected by the fixture. Pictures are delivered by hand through the fixture's
 * sinks, so a stream can go live without a camera.
 */
#include "popover_fixture.h"
#include "support/test_main.h"

#include "popover/grid_view.h"
#include "popover/tile_view.h"
#include "widgets/status_color.h"

#include <QMenu>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

// Member order matters: the view uses the fixture's browser and the tiles' controllers, so it is
// declared last and destroyed first. The callback holds `this`, so a GridSetup must stay where it
// was made.
struct GridSetup
{
    PopoverFixture env;
    // Owns the controllers. The tiles keep plain pointers to them, which stay valid as the vector
    // grows because each controller lives on the heap.
    std::vector<std::unique_ptr<StreamController>> streams;
    QList<Viewer::Tile> tiles;
    QList<QUuid> openedIDs;
    GridView view;

    explicit GridSetup(const QList<CameraSource>& cameras)
        : env(cameras), view(*env.browser, [this](const QUuid& id) { openedIDs.append(id); })
    {
        for (const CameraSource& c : cameras) {
            streams.push_back(env.makeController());
            tiles.append({c, streams.back().get()});
        }
        view.setGridWidth(600);
        view.setGap(2);
        view.setTiles(tiles);
        // Follows width, gap and tiles, as the size hint is worked out from them.
        view.resize(view.sizeHint());
        view.show();
    }

    ~GridSetup()
    {
        // Runs before any member is destroyed, so the streams stop while the view and the fixture
        // still exist. A test may have reset an entry, hence the null check.
        for (const auto& stream : streams) {
            if (stream)
                stream->stop();
        }
    }
};

QList<CameraSource> cameras(int count)
{
    QList<CameraSource> list;
    for (int i = 0; i < count; ++i)
        list.append(camera(QStringLiteral("Camera %1").arg(i + 1), true));
    return list;
}

QStringList texts(const QList<QAction*>& actions)
{
    QStringList list;
    for (const QAction* action : actions)
        list.append(action->text());
    return list;
}

} // namespace

class TestGridView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void tiles_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QSize>("tile");
        QTest::addColumn<QList<int>>("rowLefts"); // left edge of each row's first tile
        QTest::addColumn<int>("height");

        // Tiles are 16:9 with the height rounded: 600 × 9 / 16 = 337.5 becomes 338.
        QTest::newRow("1") << 1 << QSize(600, 338) << QList<int>{0} << 338;
        // Two columns: (600 - 2) / 2 = 299 wide and 168 high, two rows and a gap making 338. The
        // lone tile starts at (600 - 299) / 2 = 150, rounded down.
        QTest::newRow("3: one centred under two")
            << 3 << QSize(299, 168) << QList<int>{0, 150} << 338;
        // Three columns: (600 - 4) / 3 gives 198, so a full row takes 598 and starts at 1. The row
        // of two takes 398 and starts at 101.
        QTest::newRow("5: two centred under three")
            << 5 << QSize(198, 111) << QList<int>{1, 101} << 224;
        // Three rows of 111 and two gaps make 337; the last tile starts at (600 - 198) / 2 = 201.
        QTest::newRow("7: one centred under six")
            << 7 << QSize(198, 111) << QList<int>{1, 1, 201} << 337;
    }

    void tiles()
    {
        QFETCH(int, count);
        QFETCH(QSize, tile);
        QFETCH(QList<int>, rowLefts);
        QFETCH(int, height);

        GridSetup grid(cameras(count));
        const QList<TileView*>& views = grid.view.tileViews();

        QCOMPARE(grid.view.sizeHint(), QSize(600, height));
        QCOMPARE(views.size(), count);
        // One column for a single camera, two for up to four, three beyond that.
        const int columns = count < 2 ? 1 : count <= 4 ? 2 : 3;
        for (int i = 0; i < count; ++i) {
            const int row = i / columns;
            const int column = i % columns;
            // For 5 cameras the last one, i = 4, is in row 1 and column 1: x = 101 + 200 = 301, y
            // = 113.
            const QRect expected(
                QPoint(rowLefts[row] + column * (tile.width() + 2), row * (tile.height() + 2)),
                tile);
            QCOMPARE(views[i]->geometry(), expected);
            QCOMPARE(views[i]->source().name, QStringLiteral("Camera %1").arg(i + 1));
        }
    }

    void emptyGridShowsHint()
    {
        GridSetup grid(QList<CameraSource>{});
        QCOMPARE(grid.view.sizeHint(), QSize(600, 169)); // 600 × 168.75
        QCOMPARE(grid.view.hintRect(), QRect(0, 0, 600, 169));
        QCOMPARE(GridView::hintText(),
                 QStringLiteral("Pick cameras for the grid from the menu below."));
        QVERIFY(grid.view.tileViews().isEmpty());
    }

    void clickEnlarges()
    {
        GridSetup grid(cameras(3));
        TileView* third = grid.view.tileViews().at(2);

        QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(third, Qt::RightButton, {}, QPoint(5, 5));

        // Two clicks but one id: the right click must not enlarge.
        QCOMPARE(grid.openedIDs, QList<QUuid>{third->source().id});
    }

    void tooltip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tip");

        QTest::newRow("named")
            << QStringLiteral("Porch")
            << QStringLiteral("Porch: click to enlarge, right-click to open in the browser");
        QTest::newRow("no name") << QString()
                                 << QStringLiteral(
                                        ": click to enlarge, right-click to open in the browser");
    }

    void tooltip()
    {
        QFETCH(QString, name);
        QFETCH(QString, tip);
        GridSetup grid({camera(name, true)});
        QCOMPARE(grid.view.tileViews().first()->toolTip(), tip);
    }

    void contextMenu_data()
    {
        QTest::addColumn<CameraSource>("source");
        QTest::addColumn<QStringList>("entries");

        const QStringList both{QStringLiteral("Enlarge"), QStringLiteral("Open in Browser")};
        const QStringList enlargeOnly{QStringLiteral("Enlarge")};
        // The leading space and the capitals in the scheme are deliberate: the address must still
        // count as a web address and reach the browser as plain http.
        QTest::newRow("web address") << camera(QStringLiteral("Porch"), true, SourceKind::mjpeg,
                                               QStringLiteral(" HTTP://cam.local/video"))
                                     << both;
        QTest::newRow("rtsp") << camera(QStringLiteral("Yard"), true, SourceKind::ffmpeg,
                                        QStringLiteral("rtsp://cam.local/stream"))
                              << enlargeOnly;
        QTest::newRow("local camera")
            << camera(QStringLiteral("Desk"), true, SourceKind::device, QString()) << enlargeOnly;
    }

    void contextMenu()
    {
        QFETCH(CameraSource, source);
        QFETCH(QStringList, entries);

        GridSetup grid({source});
        TileView* tile = grid.view.tileViews().first();
        const std::unique_ptr<QMenu> menu = tile->makeContextMenu();
        QCOMPARE(texts(menu->actions()), entries);

        // Actions are triggered directly, as running the menu would block the test until someone
        // closed it.
        menu->actions().first()->trigger();
        QCOMPARE(grid.openedIDs, QList<QUuid>{source.id});
        if (entries.size() > 1) {
            menu->actions().at(1)->trigger();
            // Waits, since the address need not have reached the browser by the time trigger
            // returns.
            QTRY_COMPARE(grid.env.opened,
                         QList<QUrl>{QUrl(QStringLiteral("http://cam.local/video"))});
        }
    }

    void labelDotFollowsStatus()
    {
        GridSetup grid({camera(QStringLiteral("Porch"), true)});
        StreamController* stream = grid.streams.front().get();
        TileView* tile = grid.view.tileViews().first();
        stream->start(grid.tiles.first().source);
        // A point inside the dot, in the tile's coordinates, which are also those of the grabbed
        // image.
        const QPoint dot =
            tile->label()->geometry().topLeft() + QPoint(7 + 3, tile->label()->height() / 2);

        // The stream has to fail first, so that the later change to live is a real change of
        // colour.
        QTRY_COMPARE(stream->status().kind, Status::Kind::failed);
        QCOMPARE(tile->grab().toImage().pixelColor(dot), statusColor(stream->status()));

        // One picture is enough to make the stream live, and the dot must follow without a wait.
        grid.env.sinkOf(*stream).deliver(halvesPicture(160, 90));
        QCOMPARE(tile->grab().toImage().pixelColor(dot), statusColor(Status::live()));
        // If the two colours were equal, the comparisons above would pass even with a dot that
        // never changed.
        QVERIFY(statusColor(Status::live()) != statusColor(Status::failed({})));
    }

    // Tiles let go of controllers that a change of tiles retires.
    void newTilesDropOldControllers()
    {
        GridSetup grid(cameras(2));
        QPointer<TileView> old = grid.view.tileViews().first();
        // Keeps only the second camera. Its controller is reused, while the first one is retired
        // together with its tile.
        grid.view.setTiles({grid.tiles.last()});
        QCOMPARE(grid.view.tileViews().size(), 1);
        // The old tile is hidden at once but deleted later, from the event loop.
        QVERIFY(old && !old->isVisibleTo(&grid.view));
        grid.streams.front()->stop();
        // The controller goes while the old tile still exists, so the tile must no longer touch
        // it. The empty entry left behind is skipped by ~GridSetup.
        grid.streams.front().reset();
        QTRY_VERIFY(!old);
        // The remaining tile takes the single-camera layout, although the test does not resize the
        // view.
        QCOMPARE(grid.view.tileViews().first()->geometry(), QRect(0, 0, 600, 338));
    }
};

VARNO_TEST_MAIN(TestGridView)
#include "test_grid_view.moc"
