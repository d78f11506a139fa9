// The viewer with real controllers and real cameras (varno-testcam over loopback).

#include "sources/source_store.h"
#include "stream/stream_controller.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/test_camera_process.h"
#include "support/test_main.h"
#include "viewer/viewer.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Collects the controllers as bare pointers, in tile order. The tests compare these snapshots by
// address to see which tiles kept their controller, so an old entry may point to a released object
// and must not be dereferenced.
QList<StreamController*> controllersOf(const QList<Viewer::Tile>& tiles)
{
    QList<StreamController*> controllers;
    for (const Viewer::Tile& tile : tiles)
        controllers.append(tile.stream);
    return controllers;
}

} // namespace

// One camera process and one settings path serve the whole run, while makeViewer() builds a new
// store and viewer for each test. Member order matters: viewer_ comes after store_ and delays_, so
// it is destroyed before the objects it was built with.
class TestViewer : public QObject
{
    Q_OBJECT

private:
    TestCameraProcess testCamera_;
    QTemporaryDir dir_;
    QString settingsPath_;
    ManualDelays delays_;
    std::unique_ptr<SourceStore> store_;
    std::unique_ptr<Viewer> viewer_;

    // Returns a new QSettings on each call. Instances on the same file within one process share
    // their values, so what a test writes here is visible to the viewer without a reload.
    std::shared_ptr<QSettings> settings() const
    {
        return std::make_shared<QSettings>(settingsPath_, QSettings::IniFormat);
    }

    // A store of `count` MJPEG cameras, all in the grid, and a viewer over it.
    void makeViewer(int count, const QString& viewMode = {})
    {
        // The viewer goes before the store it was built on. Removing the file then keeps a
        // viewMode or popoverWidth written by an earlier test out of this one.
        viewer_.reset();
        store_.reset();
        QFile::remove(settingsPath_);
        // The mode has to be stored before the viewer is constructed, because modeIsReadExactly()
        // checks mode() with no sync in between. Without an argument the key stays missing.
        if (!viewMode.isEmpty())
            settings()->setValue(QStringLiteral("viewMode"), viewMode);
        store_ = std::make_unique<SourceStore>(
            std::make_unique<QSettings>(settingsPath_, QSettings::IniFormat));
        QList<CameraSource> cameras;
        for (int i = 0; i < count; ++i) {
            CameraSource camera;
            camera.id = QUuid::createUuid();
            camera.name = QStringLiteral("Camera %1").arg(i + 1);
            camera.kind = SourceKind::mjpeg;
            // The query differs per camera (n=0, n=1 and so on), so no two sources share an
            // address.
            camera.url = testCamera_.stream(QStringLiteral("n=%1").arg(i)).toString();
            camera.inGrid = true;
            cameras.append(camera);
        }
        store_->setSources(cameras);
        // The viewer calls this factory for its controllers, which puts them on the test's
        // settings file and on delays_ instead of the defaults.
        viewer_ = std::make_unique<Viewer>(*store_, settings(), [this](QObject* parent) {
            return new StreamController(parent, settings(), delays_.factory());
        });
    }

    void open()
    {
        // Making the viewer visible is followed by an explicit sync() so that tests can check
        // tiles and statuses straight after open(), without running the event loop.
        viewer_->setVisible(true);
        viewer_->sync();
    }

private Q_SLOTS:
    // Qt Test forgets this setting when a test function ends, so it is renewed before each one.
    // The pattern matches any text, so a single warning fails the test.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void initTestCase()
    {
        MemoryTokenBackend::install();
        settingsPath_ = dir_.filePath(QStringLiteral("Varno.conf"));
        QVERIFY(testCamera_.start({QStringLiteral("--size"), QStringLiteral("320x180"),
                                   QStringLiteral("--fps"), QStringLiteral("10")}));
    }

    // Runs after each test, also after a failed one, so streams are stopped through the viewer
    // before it is destroyed. The check covers a test that ended before makeViewer() built
    // anything.
    void cleanup()
    {
        if (viewer_) {
            viewer_->setVisible(false);
            viewer_->sync();
        }
        viewer_.reset();
        store_.reset();
    }

    // Controllers the viewer makes itself keep their aspects in the viewer's preferences, never
    // in the user's own file.
    void ownControllersUseTheGivenPreferences()
    {
        makeViewer(1);
        const QUuid id = store_->sources().first().id;
        settings()->setValue(QStringLiteral("aspect.") + canonicalUuid(id), 1.25);
        settings()->sync();
        // Built without a factory, unlike in makeViewer(), so this viewer has to create its own
        // controllers. The aspect is stored beforehand under the camera's id, and reading 1.25
        // back shows which settings they use.
        Viewer viewer(*store_, settings());
        QCOMPARE(viewer.single().savedAspect(id), 1.25);
    }

    void modeIsReadExactly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("grid");
        QTest::newRow("grid") << QStringLiteral("grid") << true;
        QTest::newRow("capital") << QStringLiteral("Grid") << false;
        QTest::newRow("other") << QStringLiteral("single") << false;
    }

    void modeIsReadExactly()
    {
        QFETCH(QString, stored);
        QFETCH(bool, grid);
        makeViewer(1, stored);
        QCOMPARE(viewer_->mode() == Viewer::Mode::grid, grid);
        QVERIFY(viewer_->single().status() == Status::idle()); // nothing streams until shown
    }

    void noCameraFailsOnceAndStaysFailed()
    {
        makeViewer(0);
        // The spy is attached before open(), so it sees the first failure too. One signal after
        // three syncs, with an unchanged generation, means that later syncs did not start the
        // failed stream again.
        QSignalSpy statuses(&viewer_->single(), &StreamController::statusChanged);
        open();
        QCOMPARE(viewer_->single().status(),
                 Status::failed(QStringLiteral("No camera added yet.")));
        const int64_t generation = viewer_->single().generation();
        viewer_->sync();
        viewer_->sync();
        QCOMPARE(viewer_->single().generation(), generation);
        QCOMPARE(statuses.count(), 1);
    }

    void liveCameraIsNotReconnected()
    {
        makeViewer(2);
        open();
        StreamController& single = viewer_->single();
        QTRY_COMPARE_WITH_TIMEOUT(single.status(), Status::live(), 15000);
        const int64_t generation = single.generation();

        // Nothing was selected before, and the viewer fell back to the first camera. Selecting it
        // explicitly changes the store but not the picture, so neither the queued update nor the
        // direct sync() may raise the generation.
        store_->setSelectedID(store_->sources().first().id); // the camera already shown
        QCoreApplication::processEvents();
        viewer_->sync();
        QCOMPARE(single.generation(), generation);
        QCOMPARE(single.status(), Status::live());

        // Choosing the other camera switches on the next turn of the event loop.
        store_->setSelectedID(store_->sources().last().id);
        // Still the old generation, because no event has been processed since the selection
        // changed.
        QCOMPARE(single.generation(), generation);
        QTRY_VERIFY(single.source() && single.source()->id == store_->sources().last().id);
    }

    void singleBoundFollowsWidthAndDensity_data()
    {
        QTest::addColumn<QVariant>("width");
        QTest::addColumn<int>("ratio");
        QTest::addColumn<int>("bound");
        // The bound is the stored width in whole pixels times the screen's ratio: 600 at 2x gives
        // 1200, and 400.7 at 1x gives 400. A missing or unreadable width counts as 400, hence 800
        // at 2x.
        QTest::newRow("missing") << QVariant() << 1 << 400;
        QTest::newRow("missing, 2x screen") << QVariant() << 2 << 800;
        QTest::newRow("600, 2x screen") << QVariant(600) << 2 << 1200;
        QTest::newRow("560") << QVariant(560) << 1 << 560;
        QTest::newRow("fraction dropped") << QVariant(400.7) << 1 << 400;
        QTest::newRow("not a number") << QVariant(QStringLiteral("wide")) << 1 << 400;
    }

    void singleBoundFollowsWidthAndDensity()
    {
        QFETCH(QVariant, width);
        QFETCH(int, ratio);
        QFETCH(int, bound);
        makeViewer(1);
        // An invalid QVariant stands for the missing key, so nothing is written. The viewer
        // already exists here, which means the width must be read no earlier than open().
        if (width.isValid())
            settings()->setValue(QStringLiteral("popoverWidth"), width);
        viewer_->setPixelRatio(ratio);
        open();
        QCOMPARE(viewer_->single().maxPixelSize(), std::optional<int>(bound));
    }

    void editReplacesOnlyThatTile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("gridQuery"); // null: no grid address
        QTest::newRow("renamed") << QStringLiteral("Back door") << QString();
        QTest::newRow("grid address")
            << QStringLiteral("Camera 2") << QStringLiteral("size=160x90");
    }

    void editReplacesOnlyThatTile()
    {
        QFETCH(QString, name);
        QFETCH(QString, gridQuery);
        makeViewer(3, QStringLiteral("grid"));
        open();
        QCOMPARE(viewer_->tiles().size(), 3);
        // All tiles must be live before the edit; otherwise the later check that the first tile is
        // still live would not prove that it ran on undisturbed.
        for (const Viewer::Tile& tile : viewer_->tiles()) {
            QCOMPARE(tile.stream->maxPixelSize(), std::optional<int>(Viewer::gridPixelSize));
            QTRY_COMPARE_WITH_TIMEOUT(tile.stream->status(), Status::live(), 15000);
        }
        const QList<StreamController*> before = controllersOf(viewer_->tiles());
        QSignalSpy tiles(viewer_.get(), &Viewer::tilesChanged);

        CameraSource edited = store_->sources().at(1);
        edited.name = name;
        if (!gridQuery.isNull())
            edited.gridURL = testCamera_.stream(gridQuery).toString();
        // Guards the data rows: an edit equal to the stored source would give the viewer nothing
        // to replace.
        QVERIFY(edited != store_->sources().at(1));
        store_->setSource(edited);
        QCOMPARE(tiles.count(), 0); // not before the burst is over
        // Runs the event loop until the viewer reports new tiles, for at most five seconds.
        QVERIFY(tiles.wait(5000));

        const QList<StreamController*> after = controllersOf(viewer_->tiles());
        // The neighbours must be the very same objects, while the edited camera gets a new
        // controller even when only its name changed.
        QCOMPARE(after.at(0), before.at(0));
        QVERIFY(after.at(1) != before.at(1));
        QCOMPARE(after.at(2), before.at(2));
        QCOMPARE(viewer_->tiles().at(1).source, edited);
        QCOMPARE(after.at(1)->source(), std::optional(edited));
        QCOMPARE(after.at(0)->status(), Status::live()); // never interrupted
        // The camera was started with 320x180, so a 160x90 picture shows that the tile streams
        // from the grid address.
        if (!gridQuery.isNull())
            QTRY_COMPARE_WITH_TIMEOUT(after.at(1)->frame().size(), QSize(160, 90), 15000);
    }

    void leavingTheGridStopsOnlyThatTile()
    {
        makeViewer(3, QStringLiteral("grid"));
        open();
        const QList<StreamController*> before = controllersOf(viewer_->tiles());
        // A QPointer turns null when the controller is deleted, which lets the test wait for the
        // release without touching a dead object.
        QPointer<StreamController> leaving = before.at(0);
        QSignalSpy stopped(leaving.data(), &StreamController::statusChanged);

        store_->setInGrid(store_->sources().first().id, false);
        QTRY_COMPARE(viewer_->tiles().size(), 2);
        QCOMPARE(controllersOf(viewer_->tiles()), before.mid(1));
        QTRY_VERIFY(!leaving); // stopped and released
        // The controller changed its status before it went away, so it was stopped first and not
        // merely deleted.
        QVERIFY(!stopped.isEmpty());
    }

    void switchingModes()
    {
        makeViewer(2, QStringLiteral("grid"));
        open();
        const QList<StreamController*> grid = controllersOf(viewer_->tiles());
        QCOMPARE(grid.size(), 2);
        // The grid's controllers may outlive the switch for a moment, so they are watched through
        // QPointers and their deletion is awaited below.
        QList<QPointer<StreamController>> watched(grid.cbegin(), grid.cend());

        viewer_->setMode(Viewer::Mode::single);
        QVERIFY(viewer_->tiles().isEmpty());
        QCOMPARE(settings()->value(QStringLiteral("viewMode")).toString(),
                 QStringLiteral("single"));
        // Checked before any event runs: setMode() itself empties the grid, stores the mode and
        // starts the single stream.
        QCOMPARE(viewer_->single().status(), Status::connecting());
        QTRY_VERIFY(std::all_of(watched.cbegin(), watched.cend(), [](auto& c) { return !c; }));

        viewer_->setMode(Viewer::Mode::grid);
        QCOMPARE(viewer_->single().status(), Status::idle());
        QCOMPARE(viewer_->tiles().size(), 2);
        for (StreamController* controller : controllersOf(viewer_->tiles()))
            QCOMPARE(controller->status(), Status::connecting());
    }

    void focusStartsAtOnce()
    {
        makeViewer(3, QStringLiteral("grid"));
        open();
        const QUuid third = store_->sources().at(2).id;
        // Unlike setSelectedID(), which takes effect on a later turn of the event loop, focus()
        // has to change mode, selection and stream within the call. No check below processes
        // events first.
        viewer_->focus(third);
        QCOMPARE(viewer_->mode(), Viewer::Mode::single);
        QCOMPARE(store_->selectedID(), std::optional<QUuid>(third));
        QVERIFY(viewer_->tiles().isEmpty());
        QVERIFY(viewer_->single().source() && viewer_->single().source()->id == third);
        QCOMPARE(viewer_->single().status(), Status::connecting());
    }

    void closingStopsEverything()
    {
        makeViewer(2, QStringLiteral("grid"));
        open();
        QList<QPointer<StreamController>> watched;
        for (StreamController* controller : controllersOf(viewer_->tiles()))
            watched.append(controller);

        viewer_->setVisible(false);
        viewer_->sync();
        QVERIFY(viewer_->tiles().isEmpty());
        QCOMPARE(viewer_->single().status(), Status::idle());
        // Deletion may still be pending here, so a controller counts as stopped when it is either
        // gone or idle.
        for (const auto& controller : watched)
            QVERIFY(!controller || controller->status() == Status::idle());

        // Opening again starts afresh.
        open();
        QCOMPARE(viewer_->tiles().size(), 2);
    }
};

VARNO_TEST_GUILESS_MAIN(TestViewer)
#include "test_viewer.moc"
