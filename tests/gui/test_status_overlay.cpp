/*
 * Checks what the overlay on a camera picture shows as its stream changes state: a spinner while
 * connecting, a wrapped message with a retry button after a failure, and nothing when idle or
 * live. The tests start a stream controller and then feed failures or a picture straight into its
 * sink, so each state is reached on demand and its text is known exactly. The overlay follows the
 * controller, and its button acts back on it. The last test checks the text wrapping on its own.
 */
#include "popover_fixture.h"
#include "support/test_main.h"

#include "popover/spinner.h"
#include "popover/status_overlay.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

// Too long for three lines in a grid tile, yet it fits whole in the single view. It ends in an
// ellipsis of its own, which matters when looking for a cut.
const QString longMessage = QStringLiteral(
    "The server is up but cannot reach the camera (HTTP 503). Its camera service may have "
    "stopped. Retrying in 30 s\u2026");

// Undoes the wrapping: lines broken at spaces and joined with one space give the original message.
QString joined(const QStringList& lines)
{
    return lines.join(u' ');
}

} // namespace

// The tests with a stream declare the server, the fixture, the controller and the overlay in that
// order. Destruction runs backwards, so the overlay is gone before the controller it holds a plain
// pointer to.
class TestStatusOverlay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void failureMessage_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QSize>("size");

        QTest::newRow("grid tile") << true << QSize(198, 111);
        QTest::newRow("single view") << false << QSize(400, 225);
    }

    void failureMessage()
    {
        QFETCH(bool, compact);
        QFETCH(QSize, size);

        SilentServer server;
        const CameraSource porch =
            camera(QStringLiteral("Porch"), {}, SourceKind::mjpeg, server.url());
        PopoverFixture env({porch});
        const std::unique_ptr<StreamController> stream = env.makeController();
        stream->start(porch);
        StatusOverlay overlay(stream.get(), compact);
        overlay.resize(size);
        overlay.show();

        // With false the message stays as given. With true, as in the later tests, a retry is
        // planned and its sentence is added to the text.
        env.sinkOf(*stream).fail(longMessage, false);

        const QStringList lines = overlay.messageLines();
        QVERIFY(overlay.retryButton()->isVisible());
        QCOMPARE(overlay.retryButton()->text(), QStringLiteral("Try Again"));
        // A tile allows three lines. The full message also ends in an ellipsis, so that alone
        // would not prove a cut; the missing "Retrying" does.
        if (compact) {
            QCOMPARE(lines.size(), 3);
            QVERIFY(lines.last().endsWith(u'\u2026'));
            QVERIFY(!joined(lines).contains(QStringLiteral("Retrying")));
        } else {
            QCOMPARE(joined(lines), longMessage);
        }
        // The whole block fits, even in a tile.
        QVERIFY(overlay.rect().contains(overlay.retryButton()->geometry()));
        stream->stop();
    }

    // A description without a full stop gets one before the retry sentence.
    void retrySentence_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");

        QTest::newRow("no full stop")
            << QStringLiteral("Connection refused")
            << QStringLiteral("Connection refused. Retrying in 2 s\u2026");
        QTest::newRow("full stop") << QStringLiteral("The stream closed.")
                                   << QStringLiteral("The stream closed. Retrying in 2 s\u2026");
        QTest::newRow("question") << QStringLiteral("Is the camera on?")
                                  << QStringLiteral("Is the camera on? Retrying in 2 s\u2026");
        // The space is trimmed first, then the full stop is added: "Host not found " becomes "Host
        // not found." before the retry sentence follows. Without the trim the stop would stand
        // apart from the word.
        QTest::newRow("trailing space") << QStringLiteral("Host not found ")
                                        << QStringLiteral("Host not found. Retrying in 2 s\u2026");
    }

    void retrySentence()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);

        SilentServer server;
        const CameraSource porch =
            camera(QStringLiteral("Porch"), {}, SourceKind::mjpeg, server.url());
        PopoverFixture env({porch});
        const std::unique_ptr<StreamController> stream = env.makeController();
        stream->start(porch);
        StatusOverlay overlay(stream.get(), false);
        overlay.resize(400, 225);
        overlay.show();

        env.sinkOf(*stream).fail(message, true);
        // The status already holds the finished sentence, so the controller composes it and the
        // overlay only wraps it. The first retry waits 2 s.
        QCOMPARE(stream->status(), Status::failed(shown));
        QCOMPARE(joined(overlay.messageLines()), shown);
        stream->stop();
    }

    // At any tile width the delay's number and "s…" share a line.
    void retryDelayStaysOnOneLine()
    {
        SilentServer server;
        const CameraSource porch =
            camera(QStringLiteral("Porch"), {}, SourceKind::mjpeg, server.url());
        PopoverFixture env({porch});
        const std::unique_ptr<StreamController> stream = env.makeController();
        stream->start(porch);
        StatusOverlay overlay(stream.get(), true);
        overlay.show();
        env.sinkOf(*stream).fail(QStringLiteral("Connection refused"), true);

        // Where a line breaks depends on the font, so every width from 100 to 320 is tried. A
        // break between "2" and "s…" would leave a line that starts with "s…".
        for (int width = 100; width <= 320; ++width) {
            overlay.resize(width, 111);
            const QStringList lines = overlay.messageLines();
            const QString context = QStringLiteral("%1: %2").arg(width).arg(lines.join(u'|'));
            // Without this check an empty list would pass, as the loop below would have nothing to
            // test.
            QVERIFY2(!lines.isEmpty(), qPrintable(context));
            for (const QString& line : lines)
                QVERIFY2(!line.startsWith(QStringLiteral("s\u2026")), qPrintable(context));
        }
        stream->stop();
    }

    void tryAgainRestartsAtOnce()
    {
        SilentServer server;
        const CameraSource porch =
            camera(QStringLiteral("Porch"), {}, SourceKind::mjpeg, server.url());
        PopoverFixture env({porch});
        const std::unique_ptr<StreamController> stream = env.makeController();
        stream->start(porch);
        StatusOverlay overlay(stream.get(), false);
        overlay.resize(400, 225);
        overlay.show();
        env.sinkOf(*stream).fail(QStringLiteral("The stream closed."), true);
        // A retry must be waiting before the click, or finding none afterwards would prove
        // nothing.
        QCOMPARE(env.delays.pending(), 1);
        // The generation grows with a new start, so comparing it later tells a real restart from a
        // mere change of status.
        const int64_t failedGeneration = stream->generation();

        QTest::mouseClick(overlay.retryButton(), Qt::LeftButton);

        // Compared without waiting: the click itself restarts the stream, with the same source as
        // before the failure.
        QCOMPARE(stream->status(), Status::connecting());
        QCOMPARE(stream->source(), std::optional(porch));
        QVERIFY(stream->generation() > failedGeneration);
        QCOMPARE(env.delays.pending(), 0); // the pending retry is cancelled
        QVERIFY(overlay.spinner()->isSpinning());
        QVERIFY(!overlay.retryButton()->isVisible());
        QVERIFY(overlay.messageLines().isEmpty());
        stream->stop();
    }

    // Idle and live show nothing; the spinner turns only while connecting and on screen.
    void spinnerOnlyWhileConnecting()
    {
        SilentServer server;
        const CameraSource porch =
            camera(QStringLiteral("Porch"), {}, SourceKind::mjpeg, server.url());
        PopoverFixture env({porch});
        const std::unique_ptr<StreamController> stream = env.makeController();
        // Created before the stream starts, unlike in the other tests, so that the idle state can
        // be seen first.
        StatusOverlay overlay(stream.get(), true);
        overlay.resize(198, 111);
        overlay.show();
        QVERIFY(!overlay.spinner()->isVisible());
        QVERIFY(!overlay.retryButton()->isVisible());

        stream->start(porch);
        QVERIFY(overlay.spinner()->isSpinning());

        // The stream is still connecting here, so only the overlay's visibility stops the spinner,
        // and showing it again is enough to turn it on.
        overlay.hide();
        QVERIFY(!overlay.spinner()->isSpinning());
        overlay.show();
        QVERIFY(overlay.spinner()->isSpinning());

        // The first picture takes the stream from connecting to live.
        env.sinkOf(*stream).deliver(halvesPicture(16, 9));
        QVERIFY(!overlay.spinner()->isVisible());
        QVERIFY(!overlay.spinner()->isSpinning());
        QVERIFY(!overlay.retryButton()->isVisible());
        QVERIFY(overlay.messageLines().isEmpty());
        stream->stop();
    }

    void wrapping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        // The exact number of lines expected, or -1 for "more than one" where the count depends on
        // the font.
        QTest::addColumn<int>("lines");

        QTest::newRow("short") << QStringLiteral("Offline.") << 3 << 1;
        // There is no space to break at, so the word itself has to be split. A limit of 0 means as
        // many lines as needed.
        QTest::newRow("one long word breaks anywhere") << QString(200, u'x') << 0 << -1;
        QTest::newRow("capped") << longMessage << 2 << 2;
        // Empty text gives no lines at all, not one empty line.
        QTest::newRow("empty") << QString() << 3 << 0;
    }

    void wrapping()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(int, lines);

        const QFont font;
        const int width = 120;
        const QStringList wrapped = wrapText(text, font, width, maxLines);
        if (lines >= 0)
            QCOMPARE(wrapped.size(), lines);
        else
            QVERIFY(wrapped.size() > 1);
        // Measured with the same font that was used for wrapping. This holds for the capped row
        // too, so a shortened last line must fit together with its ellipsis.
        for (const QString& line : wrapped)
            QVERIFY2(QFontMetrics(font).horizontalAdvance(line) <= width, qPrintable(line));
    }
};

VARNO_TEST_MAIN(TestStatusOverlay)
#include "test_status_overlay.moc"
