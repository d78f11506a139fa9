#include "app/popup_window.h"
#include "popover_fixture.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

// The popup as it is on Wayland, where the compositor places it: the X11 popup is covered by the
// application and end-to-end tests.
class TestPopupWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Any other warning fails the test: the offscreen platform the tests run on cannot raise
        // windows or pass size hints to a window manager.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(
            "^(?!This plugin does not support (raise\\(\\)|propagateSizeHints\\(\\))$)")));
    }

    // An ordinary frameless window, as Qt makes a Wayland popup without a parent window a tiled
    // one. It keeps the size its content asks for as its minimum and maximum (tiling compositors
    // float such a window), also when the grid makes it wider, and closes when another window
    // takes the focus; a tray host's late report of that click then must not open it again.
    void compositorPlacedPopupKeepsItsSizeAndClosesOnFocusLoss()
    {
        PopoverFixture env(
            {camera(QStringLiteral("Porch"), true), camera(QStringLiteral("Garden"), true)});
        PopupWindow popup(new PopoverView(*env.viewer, *env.browser, [] {}),
                          PopupWindow::Placement::byCompositor);
        QCOMPARE(popup.windowType(), Qt::Window);
        QVERIFY(popup.windowFlags().testFlag(Qt::FramelessWindowHint));

        popup.popup(std::nullopt);
        QVERIFY(popup.isVisible());
        QCOMPARE(popup.minimumSize(), popup.content().sizeHint());
        QCOMPARE(popup.maximumSize(), popup.minimumSize());
        const int singleWidth = popup.width();

        env.viewer->setMode(Viewer::Mode::grid);
        QTRY_COMPARE(popup.maximumWidth(), singleWidth * 3 / 2);
        QCOMPARE(popup.minimumSize(), popup.maximumSize());
        QCOMPARE(popup.size(), popup.maximumSize());

        QTRY_VERIFY(popup.isActiveWindow());
        QVERIFY(!popup.justClosedFromOutside());
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        QTRY_VERIFY(!popup.isVisible());
        QVERIFY(popup.justClosedFromOutside());
    }
};

VARNO_TEST_MAIN(TestPopupWindow)
#include "test_popup_window.moc"
