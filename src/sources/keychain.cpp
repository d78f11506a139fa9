#include "sources/keychain.h"

#include "platform/system_token_backend.h"

#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace Keychain {
namespace {

// The one backend of the process. Callers on any thread take their own reference, so a backend
// swapped by a test stays alive until the last call into it returns.
struct BackendSlot
{
    QMutex mutex;
    std::shared_ptr<TokenBackend> backend;
};

BackendSlot& slot()
{
    static BackendSlot instance;
    return instance;
}

std::shared_ptr<TokenBackend> current()
{
    BackendSlot& s = slot();
    QMutexLocker lock(&s.mutex);
    if (!s.backend)
        s.backend = makeSystemTokenBackend();
    return s.backend;
}

using Clock = std::chrono::steady_clock;

// Runs keyring calls one at a time, in the order they were asked for, so that a token typed
// quickly is stored with its last value. The thread lives as long as the process: a call stuck on
// a keyring that does not answer must never hold up the program's exit.
class KeyringThread
{
public:
    static KeyringThread& instance()
    {
        static auto* thread = new KeyringThread;
        return *thread;
    }

    void run(std::function<void()> job)
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        wake_.notify_one();
    }

    // Whether callers should skip the keyring for now, because it recently did not answer.
    bool resting()
    {
        std::lock_guard lock(mutex_);
        return Clock::now() < restUntil_;
    }

    void rest()
    {
        std::lock_guard lock(mutex_);
        restUntil_ = Clock::now() + unavailablePause_;
    }

    // Keyring thread: a call that had run out of time returned after all.
    void answeredAgain()
    {
        {
            std::lock_guard lock(mutex_);
            restUntil_ = {};
        }
        Events* events = Events::instance();
        QMetaObject::invokeMethod(
            events, [events] { Q_EMIT events->answeringAgain(); }, Qt::QueuedConnection);
    }

    std::chrono::milliseconds answerLimit()
    {
        std::lock_guard lock(mutex_);
        return answerLimit_;
    }

    void setLimits(std::chrono::milliseconds answer, std::chrono::milliseconds pause)
    {
        std::lock_guard lock(mutex_);
        answerLimit_ = answer;
        unavailablePause_ = pause;
        restUntil_ = {};
    }

private:
    KeyringThread()
    {
        std::thread([this] { loop(); }).detach();
    }

    void loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    Clock::time_point restUntil_{};
    std::chrono::milliseconds answerLimit_ = defaultAnswerLimit;
    std::chrono::milliseconds unavailablePause_ = defaultUnavailablePause;
};

// The waiting side of one asynchronous call, living on the caller's thread as a child of its
// context. It takes whichever comes first, the keyring's answer or the time limit; the keyring
// thread reaches it only through the Mailbox, which its destructor closes. An answer that comes
// after the limit is news of its own: the keyring is back.
template <typename Result> class Answer : public QObject
{
public:
    struct Mailbox
    {
        std::mutex mutex;
        Answer* answer = nullptr;
        std::optional<Result> result;
        bool late = false;

        // Keyring thread.
        void deliver(Result value)
        {
            std::lock_guard lock(mutex);
            if (late) {
                KeyringThread::instance().answeredAgain();
                return;
            }
            result = std::move(value);
            if (answer)
                QMetaObject::invokeMethod(
                    answer, [a = answer] { a->takeResult(); }, Qt::QueuedConnection);
        }
    };

    Answer(QObject* context, std::function<void(Result)> done, Result unanswered)
        : QObject(context), done_(std::move(done)), unanswered_(std::move(unanswered)),
          mailbox_(std::make_shared<Mailbox>())
    {
        mailbox_->answer = this;
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &Answer::takeResult);
    }

    ~Answer() override
    {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->answer = nullptr;
    }

    std::shared_ptr<Mailbox> mailbox() const { return mailbox_; }
    void startClock(std::chrono::milliseconds limit) { timer_.start(limit); }

    // Answers without asking the keyring, on the next turn of the event loop.
    void finishLater()
    {
        QMetaObject::invokeMethod(
            this, [this] { finish(unanswered_); }, Qt::QueuedConnection);
    }

private:
    // On the answer, or when the time is up: an answer already in the mailbox still counts.
    void takeResult()
    {
        if (finished_)
            return;
        std::optional<Result> result;
        {
            std::lock_guard lock(mailbox_->mutex);
            result = std::move(mailbox_->result);
            if (!result) {
                mailbox_->late = true;
                // Under the mailbox lock, so a late answer cannot end the pause before it began.
                KeyringThread::instance().rest();
            }
        }
        finish(result ? std::move(*result) : unanswered_);
    }

    void finish(Result result)
    {
        if (finished_)
            return;
        finished_ = true;
        timer_.stop();
        deleteLater();
        // The callback may destroy the context, and this object with it.
        const std::function<void(Result)> done = std::move(done_);
        if (done)
            done(std::move(result));
    }

    std::function<void(Result)> done_;
    Result unanswered_;
    std::shared_ptr<Mailbox> mailbox_;
    QTimer timer_;
    bool finished_ = false;
};

template <typename Result>
void ask(QObject* context, std::function<void(Result)> done, Result unanswered,
         std::function<Result()> call)
{
    Q_ASSERT(context);
    Events::instance(); // made on the caller's thread, where its news is wanted
    auto* answer = new Answer<Result>(context, std::move(done), std::move(unanswered));
    KeyringThread& keyring = KeyringThread::instance();
    if (keyring.resting()) {
        answer->finishLater();
        return;
    }
    answer->startClock(keyring.answerLimit());
    keyring.run(
        [mailbox = answer->mailbox(), call = std::move(call)] { mailbox->deliver(call()); });
}

} // namespace

std::optional<QString> get(const QString& account)
{
    return current()->read(account);
}

bool set(const std::optional<QString>& value, const QString& account)
{
    const std::shared_ptr<TokenBackend> backend = current();
    if (!value || value->isEmpty())
        return backend->remove(account);

    if (backend->read(account) == value)
        return true;
    int code = 0;
    if (!backend->write(account, *value, &code)) {
        qWarning("Varno: keychain write failed (%d)", code);
        return false;
    }
    return true;
}

void read(const QString& account, QObject* context, ReadCallback done)
{
    ask<TokenAnswer>(context, std::move(done), TokenAnswer{std::nullopt, false}, [account] {
        return TokenAnswer{get(account), true};
    });
}

void fetch(const QString& account, QObject* context, FetchCallback done)
{
    read(account, context, [done = std::move(done)](TokenAnswer answer) {
        if (done)
            done(std::move(answer.token));
    });
}

void store(const std::optional<QString>& value, const QString& account, QObject* context,
           StoreCallback done)
{
    ask<bool>(context, std::move(done), false, [value, account] { return set(value, account); });
}

Events* Events::instance()
{
    static auto* events = new Events;
    return events;
}

void setBackend(std::shared_ptr<TokenBackend> backend)
{
    BackendSlot& s = slot();
    QMutexLocker lock(&s.mutex);
    s.backend = std::move(backend);
}

void setResponseLimits(std::chrono::milliseconds answerLimit,
                       std::chrono::milliseconds unavailablePause)
{
    KeyringThread::instance().setLimits(answerLimit, unavailablePause);
}

} // namespace Keychain
