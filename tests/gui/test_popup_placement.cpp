#include "app/popup_placement.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QRect>)

class TestPopupPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void placesByIconOrPointer_data()
    {
        QTest::addColumn<QSize>("popup");
        QTest::addColumn<std::optional<QRect>>("icon");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("position");

        const QSize popup(400, 255);
        const QRect belowTopPanel(0, 28, 1920, 1052);
        const QRect aboveBottomPanel(0, 0, 1920, 1052);
        const QPoint anywhere(900, 500);

        // Under a top panel the popup hangs centred below the icon, 4 px away.
        QTest::newRow("top panel") << popup << std::optional(QRect(1000, 2, 24, 24)) << anywhere
                                   << belowTopPanel << QPoint(811, 30);
        QTest::newRow("top panel, right edge") << popup << std::optional(QRect(1896, 2, 24, 24))
                                               << anywhere << belowTopPanel << QPoint(1520, 30);
        QTest::newRow("top panel, left edge") << popup << std::optional(QRect(0, 2, 24, 24))
                                              << anywhere << belowTopPanel << QPoint(0, 30);
        // On a bottom panel it stands on top of the icon.
        QTest::newRow("bottom panel") << popup << std::optional(QRect(1000, 1054, 24, 24))
                                      << anywhere << aboveBottomPanel << QPoint(811, 795);
        QTest::newRow("bottom panel, right edge")
            << popup << std::optional(QRect(1896, 1054, 24, 24)) << anywhere << aboveBottomPanel
            << QPoint(1520, 795);
        // A panel on the left: the icon's height decides, the free area's left edge holds.
        QTest::newRow("left panel, upper half")
            << popup << std::optional(QRect(2, 300, 24, 24)) << anywhere << QRect(30, 0, 1890, 1080)
            << QPoint(30, 328);
        QTest::newRow("second screen") << popup << std::optional(QRect(3180, 2, 24, 24)) << anywhere
                                       << QRect(1920, 28, 1280, 996) << QPoint(2800, 30);
        // Trays that do not tell where the icon is: the pointer stands in for it.
        QTest::newRow("no icon, pointer at top left")
            << popup << std::optional<QRect>() << QPoint(5, 5) << QRect(0, 0, 1920, 1080)
            << QPoint(0, 10);
        QTest::newRow("no icon, pointer at the bottom")
            << popup << std::optional<QRect>() << QPoint(960, 1070) << QRect(0, 0, 1920, 1080)
            << QPoint(760, 811);
        QTest::newRow("empty icon geometry") << popup << std::optional(QRect()) << QPoint(960, 1070)
                                             << QRect(0, 0, 1920, 1080) << QPoint(760, 811);
        // Larger than the free area: the top-left corner stays in it.
        QTest::newRow("taller than the screen")
            << QSize(400, 2000) << std::optional(QRect(1000, 2, 24, 24)) << anywhere
            << belowTopPanel << QPoint(811, 28);
        QTest::newRow("wider than the screen")
            << QSize(2400, 255) << std::optional(QRect(1000, 1054, 24, 24)) << anywhere
            << aboveBottomPanel << QPoint(0, 795);
    }

    void placesByIconOrPointer()
    {
        QFETCH(QSize, popup);
        QFETCH(std::optional<QRect>, icon);
        QFETCH(QPoint, pointer);
        QFETCH(QRect, available);
        QFETCH(QPoint, position);
        QCOMPARE(popupPosition(popup, icon, pointer, available), position);
    }

    // The menu starts at the icon's left edge, 4 px below it (above it on a bottom panel).
    void placesMenuByIcon_data()
    {
        QTest::addColumn<QSize>("menu");
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("position");

        const QSize menu(220, 180);
        const QRect belowTopPanel(0, 28, 1920, 1052);
        const QRect aboveBottomPanel(0, 0, 1920, 1052);

        QTest::newRow("top panel")
            << menu << QRect(1000, 2, 24, 24) << belowTopPanel << QPoint(1000, 30);
        QTest::newRow("top panel, right edge")
            << menu << QRect(1896, 2, 24, 24) << belowTopPanel << QPoint(1700, 30);
        QTest::newRow("bottom panel")
            << menu << QRect(1000, 1054, 24, 24) << aboveBottomPanel << QPoint(1000, 870);
        QTest::newRow("bottom panel, right edge")
            << menu << QRect(1896, 1054, 24, 24) << aboveBottomPanel << QPoint(1700, 870);
        QTest::newRow("left panel, lower half")
            << menu << QRect(2, 900, 24, 24) << QRect(30, 0, 1890, 1080) << QPoint(30, 716);
        QTest::newRow("second screen")
            << menu << QRect(3180, 2, 24, 24) << QRect(1920, 28, 1280, 996) << QPoint(2980, 30);
        QTest::newRow("taller than the screen")
            << QSize(220, 1200) << QRect(1000, 2, 24, 24) << belowTopPanel << QPoint(1000, 28);
    }

    void placesMenuByIcon()
    {
        QFETCH(QSize, menu);
        QFETCH(QRect, icon);
        QFETCH(QRect, available);
        QFETCH(QPoint, position);
        QCOMPARE(menuPosition(menu, icon, available), position);
    }
};

VARNO_TEST_GUILESS_MAIN(TestPopupPlacement)
#include "test_popup_placement.moc"
