/*
 * Queues a camera's PTZ requests and hands them to the client one by one. add() starts the queue
 * when nothing is in flight, and each answer starts the next request through next(). Requests that
 * move() or stop() take out of the queue vanish without their done handler being called.
 */
#include "onvif/ptz_requests.h"

PtzRequests::PtzRequests(OnvifClient& client) : client_(client) {}

PtzRequests::~PtzRequests() = default;

void PtzRequests::move(const QUrl& service, BodyWriter body, OnvifClient::Done done)
{
    // A held button makes a move every repeat; against a slow camera only the latest waits.
    if (!queue_.isEmpty() && queue_.last().move)
        queue_.removeLast();
    add({service, std::move(body), std::move(done), true});
}

// Removes waiting moves wherever they stand, not just at the end: a queue of move, preset becomes
// preset, Stop.
void PtzRequests::stop(const QUrl& service, BodyWriter body, OnvifClient::Done done)
{
    queue_.removeIf([](const Request& request) { return request.move; });
    add({service, std::move(body), std::move(done), false});
}

void PtzRequests::other(const QUrl& service, BodyWriter body, OnvifClient::Done done)
{
    add({service, std::move(body), std::move(done), false});
}

void PtzRequests::add(Request request)
{
    queue_.append(std::move(request));
    if (!inFlight_)
        next();
}

void PtzRequests::next()
{
    if (queue_.isEmpty())
        return;
    Request request = queue_.takeFirst();
    inFlight_ = true;
    // The handler can outlive this object, so it reaches it through a weak pointer and leaves the
    // queue alone once that has expired. The next request starts before done runs; a request made
    // inside done therefore lines up behind those already waiting.
    client_.call(request.service, std::move(request.body),
                 [weak = std::weak_ptr<PtzRequests*>(self_),
                  done = std::move(request.done)](const OnvifClient::Result& result) {
                     const std::shared_ptr<PtzRequests*> self = weak.lock();
                     if (self) {
                         (*self)->inFlight_ = false;
                         (*self)->next();
                     }
                     if (done)
                         done(result);
                 });
}
