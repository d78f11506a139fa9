// An HLS camera played by libmpv, as the popup shows it: the test pattern's colours, the right way
// round or mirrored, in the single view and in grid tiles.

#include "popover_fixture.h"
#include "support/test_main.h"

#include "popover/grid_view.h"
#include "popover/popover_view.h"
#include "popover/single_view.h"
#include "popover/tile_view.h"
#include "sources/keychain.h"
#include "support/fake_home_assistant.h"
#include "support/hls_test_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

// The `true` makes the camera one of the grid's tiles, so the same source serves the single view
// and the grid.
CameraSource hlsCamera(const QString& name, const QUrl& playlist, bool mirror)
{
    CameraSource source = camera(name, true, SourceKind::player, playlist.toString());
    source.mirror = mirror;
    return source;
}

// The test pattern has a black bar at its left edge and a white one at its right, colours between.
enum class Orientation { none, upright, mirrored };

// Judges by three points on one row near the top. In a picture of 400 × 225 they lie at x = 12,
// 388 and 180, with y = 22. Callers poll it, so `none` means "not yet" until their timeout runs
// out.
Orientation orientationOf(const QImage& picture)
{
    if (picture.isNull())
        return Orientation::none;
    // Positions are shares of the size, so that a small tile and the large single view are read
    // alike.
    const int y = picture.height() / 10;
    const int left = qGray(picture.pixel(picture.width() * 3 / 100, y));
    const int right = qGray(picture.pixel(picture.width() * 97 / 100, y));
    const QColor middle = picture.pixelColor(picture.width() * 45 / 100, y);
    // Black, white and grey have saturation 0, so a plain surface is turned away here before the
    // edges are looked at.
    if (middle.saturation() < 128)
        return Orientation::none; // no picture yet
    // The wide gap between 60 and 200 leaves room for scaling and compression, which shift the
    // bars from pure black and white.
    if (left < 60 && right > 200)
        return Orientation::upright;
    if (left > 200 && right < 60)
        return Orientation::mirrored;
    // Coloured in the middle but without a clear black and white edge: neither orientation is
    // claimed.
    return Orientation::none;
}

using Popup = PopupUnderTest;

} // namespace

// One HLS server, started before the first test, feeds them all. Each test builds its own popup
// and judges only what the widgets paint.
class TestPlayerInPopup : public QObject
{
    Q_OBJECT

private:
    HlsTestServer hls_;

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come before any popup is built: from here on, standard paths lead to test folders
        // and not to the user's own.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(hls_.start());
    }

    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void singleView_data()
    {
        QTest::addColumn<bool>("mirror");
        QTest::newRow("upright") << false;
        QTest::newRow("mirrored") << true;
    }

    void singleView()
    {
        QFETCH(bool, mirror);
        Popup popup({hlsCamera(QStringLiteral("Porch"), hls_.playlist(), mirror)},
                    Viewer::Mode::single);
        QVERIFY(QTest::qWaitForWindowExposed(&popup.view));
        SingleView* single = popup.view.singleView();
        QVERIFY(single);
        const Orientation expected = mirror ? Orientation::mirrored : Orientation::upright;
        // The macro evaluates its first argument anew at each poll, so every try grabs a fresh
        // picture until the stream has loaded.
        QTRY_COMPARE_WITH_TIMEOUT(orientationOf(single->grab().toImage()), expected, 60000);
    }

    void gridTiles()
    {
        Popup popup({hlsCamera(QStringLiteral("Porch"), hls_.playlist(), false),
                     hlsCamera(QStringLiteral("Porch, mirrored"), hls_.playlist(), true)},
                    Viewer::Mode::grid);
        QVERIFY(QTest::qWaitForWindowExposed(&popup.view));
        GridView* grid = popup.view.gridView();
        QVERIFY(grid);
        QCOMPARE(grid->tileViews().size(), 2);
        // Both tiles are grabbed in the same call, so they must be right at the same moment. It
        // indexes two tiles, which is why their number is checked first.
        const auto orientations = [grid] {
            return QList<Orientation>{orientationOf(grid->tileViews()[0]->grab().toImage()),
                                      orientationOf(grid->tileViews()[1]->grab().toImage())};
        };
        // The parentheses around the list are needed: the preprocessor would otherwise split it at
        // the comma inside the braces.
        QTRY_COMPARE_WITH_TIMEOUT(orientations(),
                                  (QList<Orientation>{Orientation::upright, Orientation::mirrored}),
                                  60000);
    }

    // The proxy's pictures at once, then the HLS stream, both on screen.
    void homeAssistantCamera()
    {
        FakeHomeAssistant server;
        QVERIFY(server.listen());
        // The entity listed here must be the one set as `yard.entity` below.
        server.setStates({QJsonObject{{QStringLiteral("entity_id"), QStringLiteral("camera.yard")},
                                      {QStringLiteral("state"), QStringLiteral("idle")},
                                      {QStringLiteral("attributes"), QJsonObject{}}}});
        // The stream behind the Home Assistant camera is the same test pattern, so its arrival can
        // be told by orientationOf.
        server.setStreamURL(hls_.playlist().toString());
        CameraSource yard = camera(QStringLiteral("Yard"), true, SourceKind::homeassistant,
                                   server.baseURL().toString());
        yard.entity = QStringLiteral("camera.yard");
        // The token is passed separately, keyed by the camera's id; it is not part of the source.
        Popup popup({yard}, Viewer::Mode::single, {{yard.id, server.token()}});
        QVERIFY(QTest::qWaitForWindowExposed(&popup.view));
        SingleView* single = popup.view.singleView();
        // Reads one point, (40, 45) in a view of 400 × 225. Grey, black and white have saturation
        // 0, so a value above 100 means that colour is on screen there.
        const auto saturated = [single] {
            const QImage picture = single->grab().toImage();
            return picture.pixelColor(picture.width() / 10, picture.height() / 5).saturation();
        };
        QTRY_VERIFY_WITH_TIMEOUT(saturated() > 100, 30000); // the proxy's coloured picture
        QTRY_COMPARE_WITH_TIMEOUT(orientationOf(single->grab().toImage()), Orientation::upright,
                                  60000); // the test pattern of the HLS stream
    }
};

VARNO_TEST_MAIN(TestPlayerInPopup)
#include "test_player_in_popup.moc"
