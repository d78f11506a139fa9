#include "stream/capture_queue.h"

#include <QCoreApplication>
#include <QThread>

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

    // Runs the jobs already posted, then ends the thread.
    ~Queue()
    {
        QMetaObject::invokeMethod(
            &worker_, [this] { thread_.quit(); }, Qt::QueuedConnection);
        thread_.wait();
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
