#include "stream/mpv_player.h"

#include "base/messages.h"
#include "stream/mpv_library.h"
#include "stream/picture_drawing.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// The longest side rendered before the view has said how large it is.
constexpr int initialSide = 640;

void freeAligned(void* data)
{
    std::free(data);
}

// A picture whose lines start on 64-byte boundaries, as mpv's scaler wants them.
QImage alignedImage(QSize size)
{
    const qsizetype stride = (qsizetype(size.width()) * 4 + 63) / 64 * 64;
    void* data = std::aligned_alloc(64, size_t(stride * size.height()));
    if (!data)
        return {};
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), stride,
                  QImage::Format_RGB32, freeAligned, data);
}

// The size with the video's aspect ratio that covers (`fill`) or fits `box`, never larger than the
// video itself.
QSize renderSize(QSize video, QSize box, bool fill)
{
    if (video.isEmpty())
        return {};
    if (box.isEmpty())
        box = QSize(initialSide, initialSide);
    QSize size = video.scaled(box, fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    if (size.width() > video.width() || size.height() > video.height())
        size = video;
    return size.expandedTo(QSize(2, 2));
}

// Players still shutting down mpv on their threads. At exit they get a moment to finish, so that
// mpv closes its connections and frees what it holds; a read stalled for longer is left behind.
class ShutdownsInProgress
{
public:
    static ShutdownsInProgress& instance()
    {
        // Never destroyed: a thread left behind at exit may still report its end.
        static auto* shutdowns = new ShutdownsInProgress;
        return *shutdowns;
    }

    void begin()
    {
        std::lock_guard lock(mutex_);
        ++running_;
        if (!routineAdded_ && QCoreApplication::instance()) {
            routineAdded_ = true;
            qAddPostRoutine([] { instance().waitAtExit(); });
        }
    }

    void end()
    {
        std::lock_guard lock(mutex_);
        --running_;
        done_.notify_all();
    }

private:
    void waitAtExit()
    {
        std::unique_lock lock(mutex_);
        done_.wait_for(lock, std::chrono::seconds(3), [this] { return running_ == 0; });
    }

    std::mutex mutex_;
    std::condition_variable done_;
    int running_ = 0;
    bool routineAdded_ = false;
};

} // namespace

// Everything of mpv, on the player's own thread: the handle, its events, the render context and
// the pictures. Shared with the MpvPlayer only through the members under `mutex_`.
class MpvPlayer::Engine
{
public:
    Engine(MpvPlayer* owner, QUrl url, SegmentLength liveSegment)
        : owner_(owner), url_(std::move(url)), liveSegment_(std::move(liveSegment))
    {
    }

    // The player's thread, from start to shutdown.
    void run()
    {
        if (!open())
            return shutDown();
        while (true) {
            bool events = false;
            bool render = false;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return quit_ || events_ || render_; });
                if (quit_)
                    break;
                events = std::exchange(events_, false);
                render = std::exchange(render_, false);
            }
            if (events)
                handleEvents();
            if (render)
                renderPicture();
        }
        shutDown();
    }

    // GUI thread: no signal reaches the owner after this; the thread then shuts mpv down.
    void release()
    {
        std::lock_guard lock(mutex_);
        owner_ = nullptr;
        quit_ = true;
        wake_.notify_one();
    }

    void pause()
    {
        std::lock_guard lock(mutex_);
        pause_ = true;
        events_ = true;
        wake_.notify_one();
    }

    // GUI thread.
    QImage picture() const
    {
        std::lock_guard lock(mutex_);
        return picture_;
    }

    // GUI thread: the view's box in device pixels; a picture of a new size is rendered for it.
    void want(QSize box, bool fill)
    {
        std::lock_guard lock(mutex_);
        if (box == box_ && fill == fill_)
            return;
        box_ = box;
        fill_ = fill;
        render_ = true;
        wake_.notify_one();
    }

private:
    static void onWakeup(void* engine) { static_cast<Engine*>(engine)->notify(&Engine::events_); }
    static void onUpdate(void* engine) { static_cast<Engine*>(engine)->notify(&Engine::render_); }

    // mpv's threads: only flags are set here, mpv must not be called back from them.
    void notify(bool Engine::*flag)
    {
        std::lock_guard lock(mutex_);
        this->*flag = true;
        wake_.notify_one();
    }

    // Runs `job` on the GUI thread with the owner, unless the owner has let go by then.
    template <typename Job> void toOwner(Job job)
    {
        std::lock_guard lock(mutex_);
        if (!owner_)
            return;
        QMetaObject::invokeMethod(
            owner_,
            [owner = QPointer<MpvPlayer>(owner_), job = std::move(job)] {
                if (owner)
                    job(*owner);
            },
            Qt::QueuedConnection);
    }

    void setOption(const char* name, const char* value)
    {
        api_->set_option_string(mpv_, name, value);
    }

    bool open()
    {
        api_ = MpvLibrary::get();
        if (!api_) {
            toOwner([description = Messages::playerNotLoaded(MpvLibrary::loadError())](
                        MpvPlayer& owner) { Q_EMIT owner.failed(description); });
            return false;
        }
        mpv_ = api_->create();
        if (!mpv_) {
            fail(MPV_ERROR_NOMEM);
            return false;
        }
        // Never the user's mpv: no configuration files, scripts, key bindings or youtube-dl.
        setOption("config", "no");
        setOption("load-scripts", "no");
        setOption("ytdl", "no");
        setOption("input-default-bindings", "no");
        setOption("input-vo-keyboard", "no");
        setOption("osc", "no");
        setOption("load-stats-overlay", "no");
        setOption("load-osd-console", "no");
        setOption("terminal", "no");
        setOption("vo", "libmpv");
        setOption("audio", "no");
        setOption("cache-secs", "1");
        setOption("demuxer-readahead-secs", "1");
        // A live playlist starts at its newest segment: FFmpeg's HLS reader starts three back by
        // default, which shows the camera as it was three segments ago for as long as it plays.
        // Ended playlists start at their beginning whatever this says.
        setOption("demuxer-lavf-o", "live_start_index=-1");
        // At the live edge the next segment is often not out yet when the last one has played;
        // pausing then until a second is buffered would put the picture that much further
        // behind every time.
        setOption("cache-pause", "no");
        // FFmpeg looks at up to five seconds of a stream by default to describe it; a camera's
        // stream says what it is in its first picture, and looking further waits at the live
        // edge for segments that are not out yet, each of them a segment of delay for good.
        setOption("demuxer-lavf-analyzeduration", "0.1");
        // A live camera never seeks back, yet by default the demuxer keeps up to 50 MiB of what
        // it played for that, which cache-secs does not bound: each played camera grew by about
        // 20 MB a minute until the popup closed.
        setOption("demuxer-max-back-bytes", "0");
        setOption("demuxer-donate-buffer", "no");
        // Hardware decoding where the machine has VA-API (Intel, AMD, and NVIDIA with its VA-API
        // driver), copied back for the software renderer; software decoding without a word
        // elsewhere. The automatic choice would also probe VDPAU, whose library complains on
        // standard error on every machine without it.
        setOption("hwdec", "vaapi-copy");
        setOption("sw-fast", "yes");
        // One decoding thread, as for low-latency playback: frame threads each hold a picture
        // back, and a camera's pictures are small enough for one core.
        setOption("vd-lavc-threads", "1");
        // Debian's mpv checks no certificate by default; the segments a playlist names on other
        // hosts inherit the check.
        setOption("tls-verify", "yes");
        setOption("demuxer-lavf-propagate-opts", "yes");
        int error = api_->initialize(mpv_);
        if (error < 0) {
            fail(error);
            return false;
        }
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        error = api_->render_context_create(&renderer_, mpv_, params);
        if (error < 0) {
            fail(error);
            return false;
        }
        api_->render_context_set_update_callback(renderer_, &Engine::onUpdate, this);
        api_->set_wakeup_callback(mpv_, &Engine::onWakeup, this);
        api_->observe_property(mpv_, 0, "dwidth", MPV_FORMAT_INT64);
        api_->observe_property(mpv_, 0, "dheight", MPV_FORMAT_INT64);
        if (liveSegment_)
            api_->observe_property(mpv_, 0, "time-pos", MPV_FORMAT_DOUBLE);
        error = load();
        if (error < 0) {
            fail(error);
            return false;
        }
        return true;
    }

    int load()
    {
        const QByteArray address = url_.toEncoded();
        const char* command[] = {"loadfile", address.constData(), nullptr};
        return api_->command(mpv_, command);
    }

    // How far playback has fallen behind the wall clock since it started at the live edge; at
    // more than two segments, the stream is opened again at its newest one. A position that
    // jumps (a discontinuity in the stream's times) starts the count again.
    void followLiveEdge(double position)
    {
        using namespace std::chrono;
        const auto now = steady_clock::now();
        if (!playStart_ || position < lastPosition_ ||
            position - lastPosition_ > duration<double>(now - lastSeen_).count() + 1.0) {
            playStart_ = now;
            startPosition_ = position;
        }
        lastPosition_ = position;
        lastSeen_ = now;
        const std::optional<milliseconds> segment = liveSegment_();
        if (!segment)
            return;
        const double behind =
            duration<double>(now - *playStart_).count() - (position - startPosition_);
        if (behind <= 2 * duration<double>(*segment).count())
            return;
        playStart_.reset();
        if (load() < 0)
            playStart_ = now; // tried again once it has fallen further behind
    }

    void handleEvents()
    {
        {
            std::lock_guard lock(mutex_);
            if (std::exchange(pause_, false)) {
                int yes = 1;
                api_->set_property_async(mpv_, 0, "pause", MPV_FORMAT_FLAG, &yes);
            }
        }
        while (true) {
            const mpv_event* event = api_->wait_event(mpv_, 0);
            switch (event->event_id) {
            case MPV_EVENT_NONE:
                return;
            case MPV_EVENT_FILE_LOADED:
                loaded_ = true;
                break;
            case MPV_EVENT_PLAYBACK_RESTART:
                restarted_ = loaded_;
                playStart_.reset();
                reportReady();
                break;
            case MPV_EVENT_PROPERTY_CHANGE: {
                const auto& property = *static_cast<const mpv_event_property*>(event->data);
                if (qstrcmp(property.name, "time-pos") == 0) {
                    if (property.format == MPV_FORMAT_DOUBLE)
                        followLiveEdge(*static_cast<const double*>(property.data));
                } else {
                    sizeChanged(property);
                }
                break;
            }
            case MPV_EVENT_END_FILE: {
                const auto* end = static_cast<const mpv_event_end_file*>(event->data);
                if (end->reason == MPV_END_FILE_REASON_ERROR)
                    fail(end->error);
                else if (end->reason == MPV_END_FILE_REASON_EOF)
                    toOwner([](MpvPlayer& owner) { Q_EMIT owner.ended(); });
                break;
            }
            default:
                break;
            }
        }
    }

    void sizeChanged(const mpv_event_property& property)
    {
        if (property.format != MPV_FORMAT_INT64)
            return;
        const int value = int(*static_cast<const int64_t*>(property.data));
        if (qstrcmp(property.name, "dwidth") == 0)
            video_.setWidth(value);
        else if (qstrcmp(property.name, "dheight") == 0)
            video_.setHeight(value);
        if (video_.isEmpty())
            return;
        toOwner([size = video_](MpvPlayer& owner) {
            owner.presentationSize_ = size;
            Q_EMIT owner.presentationSizeChanged(size);
        });
        reportReady();
    }

    // Ready once the file is loaded, playback has begun and the video's size is known.
    void reportReady()
    {
        if (ready_ || !restarted_ || video_.isEmpty())
            return;
        ready_ = true;
        toOwner([](MpvPlayer& owner) { Q_EMIT owner.ready(); });
    }

    void fail(int error)
    {
        toOwner([description = describeError(error)](MpvPlayer& owner) {
            Q_EMIT owner.failed(description);
        });
    }

    void renderPicture()
    {
        if (!renderer_)
            return;
        const bool newFrame = api_->render_context_update(renderer_) & MPV_RENDER_UPDATE_FRAME;
        QSize size;
        {
            std::lock_guard lock(mutex_);
            size = renderSize(video_, box_, fill_);
        }
        if (size.isEmpty() || (!newFrame && size == rendered_))
            return;
        QImage image = alignedImage(size);
        if (image.isNull())
            return;
        int dimensions[2] = {size.width(), size.height()};
        size_t stride = size_t(image.bytesPerLine());
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, dimensions},
            {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")}, // QImage's RGB32 in memory
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (api_->render_context_render(renderer_, params) < 0)
            return;
        rendered_ = size;
        bool notify = false;
        {
            std::lock_guard lock(mutex_);
            picture_ = std::move(image);
            notify = !std::exchange(picturePending_, true);
        }
        // One notice at a time: the GUI thread paints the newest picture whenever it gets to it.
        if (notify)
            toOwner([this](MpvPlayer& owner) {
                pictureTaken(); // the owner holds this engine
                Q_EMIT owner.pictureChanged();
            });
    }

    void pictureTaken()
    {
        std::lock_guard lock(mutex_);
        picturePending_ = false;
    }

    // The render context goes before the handle it belongs to.
    void shutDown()
    {
        if (renderer_)
            api_->render_context_free(renderer_);
        renderer_ = nullptr;
        if (mpv_)
            api_->terminate_destroy(mpv_);
        mpv_ = nullptr;
    }

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    MpvPlayer* owner_;
    bool quit_ = false;
    bool events_ = false;
    bool render_ = false;
    bool pause_ = false;
    bool picturePending_ = false;
    QImage picture_;
    QSize box_;
    bool fill_ = true;

    // The player's thread only.
    const QUrl url_;
    const SegmentLength liveSegment_;
    std::optional<std::chrono::steady_clock::time_point> playStart_; // at startPosition_
    double startPosition_ = 0;
    double lastPosition_ = 0;
    std::chrono::steady_clock::time_point lastSeen_;
    const MpvLibrary* api_ = nullptr;
    mpv_handle* mpv_ = nullptr;
    mpv_render_context* renderer_ = nullptr;
    QSize video_;
    QSize rendered_;
    bool loaded_ = false;
    bool restarted_ = false;
    bool ready_ = false;
};

MpvPlayer::MpvPlayer(const QUrl& url, QObject* parent, SegmentLength liveSegment)
    : VideoSurface(parent), engine_(std::make_shared<Engine>(this, url, std::move(liveSegment)))
{
    // The thread holds the engine until mpv is shut down, after this object may be long gone.
    ShutdownsInProgress::instance().begin();
    std::thread([engine = engine_] {
        engine->run();
        ShutdownsInProgress::instance().end();
    }).detach();
}

MpvPlayer::~MpvPlayer()
{
    engine_->release();
}

bool MpvPlayer::hasPicture() const
{
    return !engine_->picture().isNull();
}

QImage MpvPlayer::currentPicture() const
{
    return engine_->picture();
}

void MpvPlayer::paint(QPainter& painter, const QRectF& box, bool fill, bool mirror)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    engine_->want((box.size() * ratio).toSize(), fill);
    const QImage picture = engine_->picture();
    if (!picture.isNull())
        drawPicture(painter, picture, box, fill, mirror);
}

void MpvPlayer::pause()
{
    engine_->pause();
}

QString MpvPlayer::describeError(int error)
{
    const MpvLibrary* api = MpvLibrary::get();
    return api ? QString::fromUtf8(api->error_string(error)) : MpvLibrary::loadError();
}
