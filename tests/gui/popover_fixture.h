#pragma once

// Shared by the popup's widget tests: a store, a viewer and controllers over one throw-away
// settings file, a clock that never fires by itself, an in-memory keychain and a browser that
// records what it would open.

#include "browser/browser.h"
#include "popover/grid_view.h"
#include "popover/popover_view.h"
#include "popover/single_view.h"
#include "popover/tile_view.h"
#include "sources/keychain.h"
#include "sources/source_store.h"
#include "stream/stream_controller.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/recording_pipelines.h"
#include "viewer/viewer.h"

#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(CameraSource)

// A camera whose address cannot be used: starting it fails soon (once its token has been looked
// up), without network or retry, and leaves the camera in place so pictures and failures can be
// driven by hand through sinkOf().
inline CameraSource camera(const QString& name, std::optional<bool> inGrid = std::nullopt,
                           SourceKind kind = SourceKind::mjpeg,
                           const QString& url = QStringLiteral("no scheme here"))
{
    CameraSource c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.kind = kind;
    c.url = url;
    c.inGrid = inGrid;
    return c;
}

// Left half red, right half blue: shows which way round it was drawn.
inline QImage halvesPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, width / 2, height, Qt::red);
    return image;
}

struct PopoverFixture
{
    QTemporaryDir dir;
    std::shared_ptr<QSettings> settings;
    ManualDelays delays;
    RecordingPipelines pipelines{true};
    std::unique_ptr<SourceStore> store;
    std::unique_ptr<Viewer> viewer;
    QList<QUrl> opened;
    int beeps = 0;
    std::unique_ptr<Browser> browser;

    explicit PopoverFixture(const QList<CameraSource>& cameras = {})
        : settings(std::make_shared<QSettings>(dir.filePath(QStringLiteral("Varno.conf")),
                                               QSettings::IniFormat))
    {
        MemoryTokenBackend::install();
        store = std::make_unique<SourceStore>(std::make_unique<QSettings>(
            dir.filePath(QStringLiteral("Varno.conf")), QSettings::IniFormat));
        store->setSources(cameras);
        viewer = std::make_unique<Viewer>(*store, settings, [this](QObject* parent) {
            return new StreamController(parent, settings, delays.factory(), pipelines.factory());
        });
        browser = std::make_unique<Browser>(
            nullptr,
            [this](const QUrl& url) {
                opened.append(url);
                return true;
            },
            [this] { ++beeps; });
    }

    ~PopoverFixture()
    {
        viewer->setVisible(false);
        viewer->sync();
    }

    std::unique_ptr<StreamController> makeController()
    {
        return std::make_unique<StreamController>(nullptr, settings, delays.factory(),
                                                  pipelines.factory());
    }

    // The sink of the pipeline `stream` runs now, as soon as it has been made; for tests that
    // play the pipeline's part.
    const PipelineSink& sinkOf(const StreamController& stream)
    {
        const auto current = [&]() -> const PipelineSink* {
            const PipelineSink* sink =
                stream.source() ? pipelines.of(stream.source()->id) : nullptr;
            return sink && sink->isCurrent() ? sink : nullptr;
        };
        if (!QTest::qWaitFor([&] { return current() != nullptr; }, 5000))
            qFatal("No pipeline was made for the stream");
        return *current();
    }
};

// Accepts connections and never answers: a camera on it stays connecting.
class SilentServer
{
public:
    SilentServer() { server_.listen(QHostAddress::LocalHost); }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/video").arg(server_.serverPort());
    }

private:
    QTcpServer server_;
};

// The popup's content over a fixture of its own, opened and closed as the tray does.
struct PopupUnderTest
{
    PopoverFixture env;
    PopoverView view;

    // `tokens`: camera id and token, stored before the cameras start.
    PopupUnderTest(const QList<CameraSource>& cameras, Viewer::Mode mode,
                   const QList<std::pair<QUuid, QString>>& tokens = {})
        : env(cameras), view(*env.viewer, *env.browser, [] {})
    {
        for (const auto& [id, token] : tokens)
            Keychain::set(token, canonicalUuid(id));
        env.viewer->setMode(mode);
        open();
    }

    // Starts the streams and shows the popup.
    void open()
    {
        env.viewer->setVisible(true);
        env.viewer->sync();
        view.resize(view.sizeHint());
        view.show();
    }

    void close()
    {
        view.hide();
        env.viewer->setVisible(false);
        env.viewer->sync();
    }

    // The stream of the camera on show: the single view's, or the first tile's.
    StreamController& stream() const
    {
        if (env.viewer->mode() == Viewer::Mode::single)
            return env.viewer->single();
        return *env.viewer->tiles().constFirst().stream;
    }

    VideoContent* content() const
    {
        if (view.singleView())
            return view.singleView()->videoContent();
        return view.gridView()->tileViews().constFirst()->videoContent();
    }
};
