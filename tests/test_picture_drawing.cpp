// A picture at its own size is drawn on whole pixels by the painting thread alone: the single
// view paints every picture of a camera this way, fifteen times a second.

#include "stream/picture_drawing.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// How often Qt's worker threads (its painting helpers among them) have been switched to so far.
qint64 workerThreadSwitches()
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (!name.open(QIODevice::ReadOnly) || name.readAll().trimmed() != "Thread (pooled)")
            continue;
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return total;
}

// Every line a colour of its own, so a line drawn in the wrong place, or a blend of two, shows.
QImage stripedPicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(picture.scanLine(y)), size.width(),
                    qRgb(y % 256, 255 - y % 256, (y * 7) % 256));
    return picture;
}

} // namespace

class TestPictureDrawing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void ownSizeIsCopiedOnWholePixels_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<bool>("fill");
        // ffmpeg writes even heights: a 16:9 camera at 400 wide is 400 × 226 in a 400 × 225 box.
        QTest::newRow("a line taller, cropped") << QSize(400, 226) << QSize(400, 225) << true;
        QTest::newRow("a line shorter, fitted") << QSize(400, 224) << QSize(400, 225) << false;
        QTest::newRow("a column narrower, fitted") << QSize(399, 225) << QSize(400, 225) << false;
        QTest::newRow("the box's size") << QSize(400, 225) << QSize(400, 225) << true;
    }

    void ownSizeIsCopiedOnWholePixels()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, box);
        QFETCH(bool, fill);
        const QImage image = stripedPicture(picture);
        QImage screen(box, QImage::Format_RGB32);
        const auto paint = [&] {
            screen.fill(Qt::black);
            QPainter painter(&screen);
            // As the views paint: smoothing on, for the pictures that are scaled.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            drawPicture(painter, image, QRectF(screen.rect()), fill, false);
        };
        paint(); // whatever Qt sets up once

        const qint64 switchesBefore = workerThreadSwitches();
        constexpr int paints = 30;
        for (int i = 0; i < paints; ++i)
            paint();
        // Handing a plain copy to other threads and waiting for them costs more than the copy.
        QCOMPARE(workerThreadSwitches() - switchesBefore, 0);

        // Centred, rounded to whole lines and columns; every line one of the picture's own.
        const int top = int(std::round((box.height() - picture.height()) / 2.0));
        const int left = int(std::round((box.width() - picture.width()) / 2.0));
        for (int y = std::max(0, top); y < std::min(box.height(), top + picture.height()); ++y) {
            const int x = std::max(0, left) + 1;
            QCOMPARE(screen.pixel(x, y), image.pixel(x - left, y - top));
        }
    }
};

VARNO_TEST_MAIN(TestPictureDrawing)
#include "test_picture_drawing.moc"
