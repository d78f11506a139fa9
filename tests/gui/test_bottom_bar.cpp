/*
 * Tests a camera bar by building a real one on a fixture's store, viewer and browser, then reading
 * its widgets back. Each test makes its own BarSetup, so a selection, mode or grid choice does not
 * leak into the next. Tests push state in through the store or the viewer, or act on a widget as a
 * user would, and check that the other side followed. Visibility is judged relative to the bar,
 * and layout is checked in pixels.
 */
#include "popover_fixture.h"
#include "support/test_main.h"

#include "popover/bar_controls.h"
#include "popover/bottom_bar.h"
#include "popover/camera_picker.h"
#include "popover/status_dot.h"

#include <QMenu>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

namespace {

const CameraSource web = camera(QStringLiteral("Porch"), true, SourceKind::mjpeg,
                                QStringLiteral("http://cam.local/video"));
const CameraSource rtsp = camera(QStringLiteral("Yard"), false, SourceKind::ffmpeg,
                                 QStringLiteral("rtsp://cam.local/stream"));
// The ampersand is deliberate: menus treat a single one as an accelerator mark, so this name shows
// whether the text was escaped.
const CameraSource undecided = camera(QStringLiteral("Garage & shed"));

// Member order matters. The bar takes references into env and has window as its parent, so it must
// be built after both. Destruction runs in reverse, so the bar leaves its parent before window
// goes and is not deleted as a child.
struct BarSetup
{
    PopoverFixture env;
    int settingsOpened = 0;
    QWidget window; // a top-level bar would resize its own window, which offscreen warns about
    BottomBar bar;

    explicit BarSetup(const QList<CameraSource>& cameras = {web, rtsp, undecided})
        : env(cameras), bar(
                            *env.viewer, *env.browser, [this] { ++settingsOpened; }, &window)
    {
        window.show();
    }

    // Asks whether the widget would show if the bar did, so the result depends on what the bar
    // hides and not on the window's state.
    bool shows(const QWidget* widget) const { return widget->isVisibleTo(&bar); }
};

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for its
// namesake, which then runs once per row.
class TestBottomBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Set before every test because Qt drops the pattern when a test function ends. The pattern
    // matches any text, so one Qt warning fails the test.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void singleMode_data()
    {
        QTest::addColumn<CameraSource>("selected");
        QTest::addColumn<bool>("browser");

        QTest::newRow("web camera") << web << true;
        QTest::newRow("rtsp camera") << rtsp << false;
    }

    void singleMode()
    {
        QFETCH(CameraSource, selected);
        QFETCH(bool, browser);
        BarSetup s;
        // No mode is set here, so this also checks that a new viewer starts in single mode.
        s.env.store->setSelectedID(selected.id);

        QVERIFY(s.shows(s.bar.statusDot()));
        QVERIFY(s.shows(s.bar.picker()));
        QVERIFY(!s.shows(s.bar.gridMenuButton()));
        QCOMPARE(s.shows(s.bar.browserButton()), browser);
        QCOMPARE(s.bar.browserButton()->toolTip(), QStringLiteral("Open large in the browser"));
        QCOMPARE(s.bar.modeButton()->toolTip(), QStringLiteral("Multi-camera view"));
        QCOMPARE(s.bar.settingsButton()->toolTip(), QStringLiteral("Settings"));
        QVERIFY(!s.bar.modeButton()->icon().isNull());
        QCOMPARE(s.bar.picker()->currentText(), selected.name);
    }

    void gridMode()
    {
        BarSetup s;
        s.env.store->setSelectedID(web.id);
        s.env.viewer->setMode(Viewer::Mode::grid);

        QVERIFY(!s.shows(s.bar.statusDot()));
        QVERIFY(!s.shows(s.bar.picker()));
        QVERIFY(!s.shows(s.bar.browserButton()));
        QVERIFY(s.shows(s.bar.gridMenuButton()));
        QCOMPARE(s.bar.modeButton()->toolTip(), QStringLiteral("Single camera"));
        QCOMPARE(s.bar.gridMenuButton()->text(), QStringLiteral("Cameras (1)"));

        const QList<QAction*> entries = s.bar.gridMenuButton()->menu()->actions();
        QCOMPARE(entries.size(), 3);
        const QList<bool> ticked{true, false, false};
        for (int i = 0; i < 3; ++i) {
            // As the menu shows it: an "&" in a name is no accelerator.
            QCOMPARE(entries[i]->iconText(), s.env.store->sources().at(i).name);
            QVERIFY(entries[i]->isCheckable());
            QCOMPARE(entries[i]->isChecked(), ticked[i]);
        }

        // Triggering a checkable action flips it: the third goes from off to on and the count from
        // 1 to 2. The first is then switched off, which brings it back to 1.
        entries[2]->trigger();
        QCOMPARE(s.env.store->sources().at(2).inGrid, std::optional(true));
        QCOMPARE(s.bar.gridMenuButton()->text(), QStringLiteral("Cameras (2)"));
        // The actions are fetched from the menu again, so the check does not depend on the earlier
        // pointers surviving a store change.
        QVERIFY(s.bar.gridMenuButton()->menu()->actions().at(2)->isChecked());

        s.bar.gridMenuButton()->menu()->actions().at(0)->trigger();
        QCOMPARE(s.env.store->sources().at(0).inGrid, std::optional(false));
        QCOMPARE(s.bar.gridMenuButton()->text(), QStringLiteral("Cameras (1)"));
    }

    // One bar in both modes: 10 px at the ends, 8 between items, 7 above and below, the three
    // symbols of one size, and the menu's label where the status dot would start.
    void geometry_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("single") << QStringLiteral("single");
        QTest::newRow("grid") << QStringLiteral("grid");
    }

    void geometry()
    {
        QFETCH(QString, mode);
        BarSetup s;
        s.env.store->setSelectedID(web.id);
        const bool single = mode == QStringLiteral("single");
        s.env.viewer->setMode(single ? Viewer::Mode::single : Viewer::Mode::grid);
        // The height hint is read after the mode is set, so it belongs to the items that mode
        // shows.
        s.bar.resize(400, s.bar.sizeHint().height());

        QList<QWidget*> items;
        if (single)
            items << s.bar.statusDot() << s.bar.picker() << s.bar.browserButton();
        else
            items << s.bar.gridMenuButton();
        items << s.bar.modeButton() << s.bar.settingsButton();

        QCOMPARE(items.first()->x(), 10);
        // QRect::right() is x + width - 1, so a 10 px margin in a 400 px bar puts the last edge at
        // 389. The gap checks below add 1 for the same reason.
        QCOMPARE(items.last()->geometry().right(), 400 - 10 - 1);
        if (single)
            QCOMPARE(s.bar.picker()->x(), s.bar.statusDot()->geometry().right() + 1 + 8);
        // Walks leftwards from the last pair and stops at the picker or the first item. In single
        // mode it compares settings with mode, then mode with browser; in grid mode, only settings
        // with mode.
        for (qsizetype i = items.size() - 2; i > 0 && items[i] != s.bar.picker(); --i)
            QCOMPARE(items[i + 1]->x(), items[i]->geometry().right() + 1 + 8);

        int tallest = 0;
        for (const QWidget* item : std::as_const(items)) {
            tallest = std::max(tallest, item->height());
            QVERIFY(item->y() >= 7);
            // Centres are whole pixels. With a 16 px item as the tallest, the bar is 30 high and
            // its centre is 14; the item covers 7 to 22, also centred on 14.
            QCOMPARE(item->geometry().center().y(), s.bar.rect().center().y());
        }
        QCOMPARE(s.bar.height(), 7 + tallest + 7);

        for (const QAbstractButton* button :
             {static_cast<QAbstractButton*>(s.bar.modeButton()),
              static_cast<QAbstractButton*>(s.bar.settingsButton())}) {
            QCOMPARE(button->size(), QSize(16, 16));
            QVERIFY(!button->icon().isNull());
        }
    }

    void pickerChoosesCamera()
    {
        BarSetup s;
        CameraPicker* picker = s.bar.picker();
        QCOMPARE(picker->count(), 3);
        QCOMPARE(picker->itemText(1), rtsp.name);
        QCOMPARE(picker->currentText(), web.name); // nothing selected: the first

        picker->setFocus();
        // One step down from the first entry lands on index 1, the RTSP camera. The choice must
        // reach the store, and the browser button must go.
        QTest::keyClick(picker, Qt::Key_Down);

        QCOMPARE(s.env.store->selectedID(), std::optional(rtsp.id));
        QCOMPARE(picker->currentText(), rtsp.name);
        QVERIFY(!s.shows(s.bar.browserButton()));
    }

    // Only as wide as the current name, not as the longest.
    void pickerFitsCurrentChoice()
    {
        CameraSource longName = camera(QStringLiteral("The camera over the back garden gate"));
        BarSetup s({web, longName});
        // Measured while the short name is current, though the long one is already in the list. A
        // picker sized to its longest entry would give equal widths and fail.
        const int narrow = s.bar.picker()->sizeHint().width();
        s.env.store->setSelectedID(longName.id);
        QVERIFY(s.bar.picker()->sizeHint().width() > narrow);
    }

    void buttonsAct()
    {
        BarSetup s;
        s.env.store->setSelectedID(web.id);

        QTest::mouseClick(s.bar.settingsButton(), Qt::LeftButton);
        QCOMPARE(s.settingsOpened, 1);

        QTest::mouseClick(s.bar.browserButton(), Qt::LeftButton);
        // Retries while events are processed, since the address may arrive after the click
        // returns. Comparing the whole list also proves it was opened once.
        QTRY_COMPARE(s.env.opened, QList<QUrl>{QUrl(web.url)});

        QTest::mouseClick(s.bar.modeButton(), Qt::LeftButton);
        QCOMPARE(s.env.viewer->mode(), Viewer::Mode::grid);
        QTest::mouseClick(s.bar.modeButton(), Qt::LeftButton);
        QCOMPARE(s.env.viewer->mode(), Viewer::Mode::single);
    }

    void noCameras()
    {
        // The empty list is passed explicitly because the default argument would supply three
        // cameras.
        BarSetup s(QList<CameraSource>{});
        QCOMPARE(s.bar.picker()->count(), 0);
        QVERIFY(!s.shows(s.bar.browserButton()));

        s.env.viewer->setMode(Viewer::Mode::grid);
        QCOMPARE(s.bar.gridMenuButton()->text(), QStringLiteral("Cameras (0)"));
        // The button needs a menu even with no cameras, as it is dereferenced here.
        QVERIFY(s.bar.gridMenuButton()->menu()->actions().isEmpty());
    }
};

VARNO_TEST_MAIN(TestBottomBar)
#include "test_bottom_bar.moc"
