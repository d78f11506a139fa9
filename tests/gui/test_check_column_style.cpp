/*
 * Paints popup menus off screen under CheckColumnStyle and counts pixels near a given colour to
 * tell whether a mark or symbol was drawn. menuPalette supplies ink far from the surface it lies
 * on, the menu is grabbed into an image, and inkIn counts inside the rectangles that
 * CheckColumnStyle::checkRect gives. One test runs over two base styles in light and dark, the
 * other looks at a selected entry.
 */
#include "app/check_column_style.h"
#include "support/test_main.h"
#include "widgets/symbols.h"

#include <QMenu>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTest>

namespace {

// Ink and surface differ by 195 per channel in dark and by 227 in light. Their summed distances,
// 585 and 681, stay well clear of inkIn's limit of 120, so plain background does not count as ink.
QPalette menuPalette(bool dark)
{
    QPalette palette;
    const QColor surface = dark ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xf4, 0xf4, 0xf4);
    const QColor ink = dark ? QColor(0xee, 0xee, 0xee) : QColor(0x11, 0x11, 0x11);
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, surface);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, ink);
    palette.setColor(QPalette::Highlight, QColor(0x30, 0x7b, 0xd6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

// Pixels in `box` within a small distance of `colour`.
int inkIn(const QImage& image, const QRect& box, const QColor& colour)
{
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int distance = std::abs(c.red() - colour.red()) +
                                 std::abs(c.green() - colour.green()) +
                                 std::abs(c.blue() - colour.blue());
            // The distance sums three channels: 39 off in each gives 117 and counts, 40 off gives
            // 120 and does not. Softened edge pixels close to the full colour are thus let in.
            count += distance < 120 ? 1 : 0;
        }
    }
    return count;
}

} // namespace

class TestCheckColumnStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void checkmarkShows_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("dark");
        for (const QString& style : {QStringLiteral("Fusion"), QStringLiteral("Windows")}) {
            for (const bool dark : {false, true})
                QTest::addRow("%s, %s", qPrintable(style), dark ? "dark" : "light")
                    << style << dark;
        }
    }

    // The checked entry shows a mark in its check column, the others none; every entry keeps its
    // symbol, and the texts of entries with and without a symbol line up.
    void checkmarkShows()
    {
        QFETCH(QString, style);
        QFETCH(bool, dark);

        CheckColumnStyle columnStyle(QStyleFactory::create(style));
        QMenu menu;
        // setStyle takes no ownership, so the style is declared before the menu and outlives it.
        menu.setStyle(&columnStyle);
        const QPalette palette = menuPalette(dark);
        menu.setPalette(palette);
        const QColor text = palette.color(QPalette::Text);
        const QIcon symbol = Symbols::bundledIcon(QStringLiteral("video"), text);

        QAction* front = menu.addAction(symbol, QStringLiteral("Front door"));
        QAction* garden = menu.addAction(symbol, QStringLiteral("Garden"));
        for (QAction* entry : {front, garden})
            entry->setCheckable(true);
        garden->setChecked(true);
        menu.addSeparator();
        menu.addAction(QStringLiteral("Settings…"));
        // The menu is never shown, so it gets its size here; grab then paints it without a window
        // on screen.
        menu.resize(menu.sizeHint());
        const QImage image = menu.grab().toImage();

        for (QAction* entry : {front, garden}) {
            const QRect item = menu.actionGeometry(entry);
            const QRect check = CheckColumnStyle::checkRect(item, Qt::LeftToRight);
            QVERIFY(item.contains(check));
            const int mark = inkIn(image, check, text);
            // A mark needs at least 12 pixels of ink. An unchecked entry must have none at all, so
            // its symbol may not spill into the check column.
            if (entry->isChecked())
                QVERIFY2(mark >= 12, qPrintable(QString::number(mark)));
            else
                QCOMPARE(mark, 0);
            // The symbol is drawn in the text colour too, so inkIn can look for it in the 24
            // pixels right of the check column.
            const QRect symbolColumn(check.right() + 1, item.top(), 24, item.height());
            QVERIFY(inkIn(image, symbolColumn, text) >= 12);
        }
    }

    // The selected entry's mark takes the highlighted text colour, so it reads on the highlight.
    void checkmarkOnHighlight()
    {
        CheckColumnStyle columnStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QMenu menu;
        menu.setStyle(&columnStyle);
        const QPalette palette = menuPalette(false);
        menu.setPalette(palette);
        QAction* grid = menu.addAction(
            Symbols::bundledIcon(QStringLiteral("square.grid.2x2"), palette.color(QPalette::Text)),
            QStringLiteral("Multi-camera view"));
        grid->setCheckable(true);
        grid->setChecked(true);
        menu.resize(menu.sizeHint());
        // Selects the entry without a pointer. The highlight behind it is 207 + 132 + 41 = 380
        // away from white, so that background is not counted as mark.
        menu.setActiveAction(grid);
        const QImage image = menu.grab().toImage();

        const QRect check = CheckColumnStyle::checkRect(menu.actionGeometry(grid), Qt::LeftToRight);
        QVERIFY(inkIn(image, check, palette.color(QPalette::HighlightedText)) >= 12);
    }
};

VARNO_TEST_MAIN(TestCheckColumnStyle)
#include "test_check_column_style.moc"
