#include "net/mjpeg_connection.h"

#include "base/messages.h"
#include "frames/frame_assembler.h"
#include "frames/http_message.h"
#include "net/camera_request.h"
#include "net/certificate_trust.h"
#include "net/digest_authorization.h"
#include "net/transfer_error.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

// The owner's callbacks behind the cancellation flag. The lock is held through each call, so that
// once cancel() has returned no call is running and none will start.
class MJPEGConnection::Callbacks
{
public:
    Callbacks(FrameCallback onFrame, ErrorCallback onError)
        : onFrame_(std::move(onFrame)), onError_(std::move(onError))
    {
    }

    // Connection thread.
    void frame(QImage image)
    {
        std::lock_guard lock(mutex_);
        if (!cancelled_ && onFrame_)
            onFrame_(std::move(image));
    }

    // Connection thread.
    void error(const QString& message, bool retry)
    {
        std::lock_guard lock(mutex_);
        if (!cancelled_ && onError_)
            onError_(message, retry);
    }

    // Any thread; a hint to skip work that could only end in a suppressed call.
    bool cancelled() const { return cancelled_; }

    // Any thread. Sizes travel as one word each, so a reader never sees half of one.
    void setMaxPixelSize(std::optional<int> bound) { bound_ = bound.value_or(0); }
    std::optional<int> maxPixelSize() const
    {
        const int bound = bound_;
        return bound > 0 ? std::optional(bound) : std::nullopt;
    }
    void setOwnSize(QSize size)
    {
        ownSize_ = (uint64_t(uint32_t(size.width())) << 32) | uint32_t(size.height());
    }
    QSize ownSize() const
    {
        const uint64_t packed = ownSize_;
        if (packed == 0)
            return {};
        return {int(uint32_t(packed >> 32)), int(uint32_t(packed))};
    }

    // Owner's thread. The callbacks, and whatever they captured, are released here.
    void cancel()
    {
        FrameCallback onFrame;
        ErrorCallback onError;
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
            std::swap(onFrame, onFrame_);
            std::swap(onError, onError_);
        }
    }

private:
    std::mutex mutex_;
    std::atomic<bool> cancelled_ = false;
    std::atomic<int> bound_ = 0;
    std::atomic<uint64_t> ownSize_ = 0;
    FrameCallback onFrame_;
    ErrorCallback onError_;
};

// One HTTP exchange, living on the connection thread: every reply signal, the status check, the
// feeding of the assembler and the single report happen here, one at a time and in order.
class MJPEGConnection::Session : public QObject
{
public:
    Session(QNetworkRequest request, std::optional<int> maxPixelSize,
            std::chrono::milliseconds idleTimeout, std::shared_ptr<Callbacks> callbacks)
        : callbacks_(std::move(callbacks)),
          assembler_(maxPixelSize,
                     [callbacks = callbacks_](QImage image) { callbacks->frame(std::move(image)); })
    {
        // Nothing of an endless body is cached; the manager has no cache object, and it keeps
        // cookies and credentials in memory only.
        disableCache(request);
        followRedirectsByHand(request);
        digest_ = DigestAuthorization(request);
        // A reconnection answers at once what the camera asked for before.
        digest_.prepare(request);
        request.setTransferTimeout(int(idleTimeout.count()));
        manager_.setTransferTimeout(int(idleTimeout.count()));
        send(std::move(request));
    }

    // Teardown after cancel, or at exit. Deleting the reply ends the transfer without a signal, so
    // our own cancellation is never taken for a transfer time-out.
    ~Session() override
    {
        ended_ = true;
        if (reply_) {
            reply_->disconnect(this);
            delete reply_;
        }
    }

private:
    static bool isSuccess(int status) { return status >= 200 && status <= 299; }

    void send(QNetworkRequest request)
    {
        sent_ = std::move(request);
        reply_ = manager_.get(sent_);
        watchCertificate(*reply_);
        connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { acceptsBody(); });
        connect(reply_, &QNetworkReply::readyRead, this, &Session::readBody);
        connect(reply_, &QNetworkReply::finished, this, &Session::complete);
    }

    int status() const
    {
        return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    // The status is checked before any byte of the body is taken. A redirect is followed once its
    // response has finished.
    bool acceptsBody()
    {
        if (accepted_ || ended_)
            return accepted_;
        const QVariant code = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!code.isValid() || isSuccess(code.toInt())) {
            accepted_ = true; // a 2xx status, or a response that is not HTTP
            return true;
        }
        const bool redirecting = isRedirectStatus(code.toInt()) && reply_->hasRawHeader("Location");
        if (code.toInt() == 401 && !challengeAnswer_)
            challengeAnswer_ = digest_.answer(sent_, *reply_);
        if (!redirecting && !challengeAnswer_)
            end(httpMessage(code.toInt()), code.toInt() >= 500);
        return false;
    }

    void readBody()
    {
        if (!acceptsBody()) {
            // A redirect's or a challenge's body: never used, so never kept.
            if (reply_)
                dropArrivedBody(*reply_);
            return;
        }
        const QByteArray chunk = reply_->readAll();
        if (chunk.isEmpty() || callbacks_->cancelled())
            return;
        assembler_.setMaxPixelSize(callbacks_->maxPixelSize());
        assembler_.feed(chunk);
        callbacks_->setOwnSize(assembler_.ownSize());
    }

    void complete()
    {
        if (ended_)
            return;
        if (challengeAnswer_) {
            resend(*std::exchange(challengeAnswer_, std::nullopt));
            return;
        }
        const QNetworkReply::NetworkError error = reply_->error();
        if (error == QNetworkReply::NoError) {
            if (const std::optional<RedirectStep> step = redirectStep(sent_, *reply_, hops_)) {
                follow(*step);
                return;
            }
            readBody(); // the last bytes, or the status check of a response that had no body
            if (ended_)
                return;
        }
        if (const int code = status(); code != 0 && !isSuccess(code))
            end(httpMessage(code), code >= 500);
        else if (error != QNetworkReply::NoError)
            // Our own cancellation never gets here (see ~Session and end), so a cancelled
            // operation is the transfer time-out.
            end(transferErrorDescription(*reply_), true);
        else
            end(Messages::streamClosed(), true);
    }

    void follow(const RedirectStep& step)
    {
        if (!step.next) {
            end(step.refusal, true);
            return;
        }
        ++hops_;
        resend(*step.next);
    }

    void resend(QNetworkRequest request)
    {
        QNetworkReply* done = std::exchange(reply_, nullptr);
        done->disconnect(this);
        done->deleteLater();
        send(std::move(request));
    }

    // The one report; the exchange stops here. Deleting the reply aborts its transfer without a
    // signal; abort() would set a second error when Qt has already set one for this status, and
    // Qt warns "QNetworkReplyImplPrivate::error: Internal problem, this method must only be called
    // once". The deletion waits for the next turn: we may be inside one of the reply's signals.
    void end(const QString& message, bool retry)
    {
        ended_ = true;
        callbacks_->error(message, retry);
        QNetworkReply* reply = std::exchange(reply_, nullptr);
        reply->disconnect(this);
        reply->deleteLater();
    }

    std::shared_ptr<Callbacks> callbacks_;
    FrameAssembler assembler_;
    QNetworkAccessManager manager_;
    QNetworkRequest sent_;
    QNetworkReply* reply_ = nullptr;
    DigestAuthorization digest_;
    std::optional<QNetworkRequest> challengeAnswer_; // sent once the 401 it answers has finished
    int hops_ = 0;
    bool accepted_ = false;
    bool ended_ = false;
};

namespace {

QString threadName()
{
    return QStringLiteral("MJPEG connection");
}

constexpr const char* reaperInstalled = "varnoMjpegReaperInstalled";

// Qt stops delivering events in every thread once ~QCoreApplication is under way, and the network
// manager's own thread then never finishes its teardown: its objects leak. So the connection
// threads still winding down are waited for before that, from a post routine, which runs first.
void finishConnectionThreads()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    for (QThread* thread : app->findChildren<QThread*>(threadName(), Qt::FindDirectChildrenOnly)) {
        thread->quit();
        thread->wait();
    }
}

} // namespace

class MJPEGConnection::Thread : public QThread
{
public:
    Thread(QNetworkRequest request, std::optional<int> maxPixelSize,
           std::chrono::milliseconds idleTimeout, std::shared_ptr<Callbacks> callbacks)
        : request_(std::move(request)), maxPixelSize_(maxPixelSize), idleTimeout_(idleTimeout),
          callbacks_(std::move(callbacks))
    {
        setObjectName(threadName());
    }

    // Reached once the thread has finished; at application exit, when it has been waited for.
    ~Thread() override
    {
        quit();
        wait();
    }

protected:
    void run() override
    {
        if (callbacks_->cancelled())
            return;
        // Everything of the exchange is made, used and destroyed on this thread.
        Session session(std::move(request_), maxPixelSize_, idleTimeout_, std::move(callbacks_));
        exec();
    }

private:
    QNetworkRequest request_;
    std::optional<int> maxPixelSize_;
    std::chrono::milliseconds idleTimeout_;
    std::shared_ptr<Callbacks> callbacks_;
};

MJPEGConnection::MJPEGConnection(QNetworkRequest request, std::optional<int> maxPixelSize,
                                 FrameCallback onFrame, ErrorCallback onError,
                                 std::chrono::milliseconds idleTimeout)
    : callbacks_(std::make_shared<Callbacks>(std::move(onFrame), std::move(onError)))
{
    callbacks_->setMaxPixelSize(maxPixelSize);
    auto* thread = new Thread(std::move(request), maxPixelSize, idleTimeout, callbacks_);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // The application object owns the threads still running when it goes.
    if (QCoreApplication* app = QCoreApplication::instance();
        app && app->thread() == QThread::currentThread()) {
        thread->setParent(app);
        if (!app->property(reaperInstalled).toBool()) {
            app->setProperty(reaperInstalled, true);
            qAddPostRoutine(finishConnectionThreads);
        }
    }
    thread_ = thread;
    thread->start();
}

MJPEGConnection::~MJPEGConnection()
{
    cancel();
}

void MJPEGConnection::setMaxPixelSize(std::optional<int> maxPixelSize)
{
    callbacks_->setMaxPixelSize(maxPixelSize);
}

QSize MJPEGConnection::ownSize() const
{
    return callbacks_->ownSize();
}

void MJPEGConnection::cancel()
{
    callbacks_->cancel();
    if (thread_)
        thread_->quit();
}
