/*
 * Renders each listed symbol at 32 by 32 pixels and judges it by its pixels alone: it must hold
 * solid white, hold empty space, and have no other solid colour. A data function supplies one row
 * per name, and a separate test covers a name that has no symbol.
 */
#include "support/test_main.h"
#include "widgets/symbols.h"

#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

class TestSymbols : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // A warning filter lasts for one test function only, so it is set again before each.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void everySymbolDraws_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"web.camera", "video", "photo", "play.rectangle", "house",
              "antenna.radiowaves.left.and.right", "square.grid.2x2", "rectangle", "gearshape",
              "safari", "video.slash", "plus", "minus", "gearshape.fill", "arrow.clockwise",
              "exclamationmark.triangle.fill"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // In the colour asked for, with something drawn and something left clear; no icon theme is
    // needed (the test platform has none).
    void everySymbolDraws()
    {
        QFETCH(QString, name);
        QVERIFY(Symbols::names().contains(name));
        QVERIFY(!Symbols::icon(name, Qt::black).isNull());

        const QImage image = Symbols::bundledIcon(name, Qt::white)
                                 .pixmap(QSize(32, 32))
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(32, 32));
        int drawn = 0;
        int clear = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Partly transparent pixels, as at smoothed edges, count as neither drawn nor
                // clear, and their colour goes unchecked.
                if (pixel.alpha() == 255) {
                    ++drawn;
                    QCOMPARE(pixel.rgb(), QColor(Qt::white).rgb());
                } else if (pixel.alpha() == 0) {
                    ++clear;
                }
            }
        }
        // Of the 1024 pixels, more than 20 must be solid and more than 200 empty, so neither a
        // blank image nor a filled square passes.
        QVERIFY2(drawn > 20, qPrintable(QString::number(drawn)));
        QVERIFY(clear > 200);
    }

    void unknownName()
    {
        QVERIFY(Symbols::icon(QStringLiteral("no.such.symbol"), Qt::black).isNull());
    }
};

VARNO_TEST_MAIN(TestSymbols)
#include "test_symbols.moc"
