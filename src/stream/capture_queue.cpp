#include "stream/capture_queue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>
#include <mutex>

namespace {

class Queue
{
public:
    Queue()
    {
        thread_.setObjectName(QStringLiteral("varno.capture"));
        worker_.moveToThread(&thread_);
        thread_.start();
    }

    void post(std::function<void()> job)
    {
        QMetaObject::invokeMethod(&worker_, std::move(job), Qt::QueuedConnection);
    }

    // Runs the jobs already posted, then ends the thread; false when that took too long.
    bool finish(std::chrono::milliseconds limit)
    {
        QMetaObject::invokeMethod(
            &worker_, [this] { thread_.quit(); }, Qt::QueuedConnection);
        return thread_.wait(QDeadlineTimer(limit));
    }

private:
    QThread thread_;
    QObject worker_;
};

std::mutex lock;
Queue* queue = nullptr;
bool ended = false;

void endQueue()
{
    Queue* ending = nullptr;
    {
        std::lock_guard guard(lock);
        ending = std::exchange(queue, nullptr);
        ended = true;
    }
    // A device driver stuck in a close must not keep the program from exiting: the queue is then
    // left running (destroying a running QThread would abort).
    if (ending && ending->finish(std::chrono::seconds(3)))
        delete ending;
}

} // namespace

namespace CaptureQueue {

void post(std::function<void()> job)
{
    std::lock_guard guard(lock);
    if (ended)
        return; // the application is going away; the job is dropped unrun
    if (!queue) {
        queue = new Queue;
        qAddPostRoutine(endQueue);
    }
    queue->post(std::move(job));
}

} // namespace CaptureQueue
