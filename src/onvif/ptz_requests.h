#pragma once

#include "onvif/onvif_client.h"

#include <QList>
#include <QUrl>

// The PTZ requests of one camera, sent one at a time, each once the last has ended (its Digest
// challenge answered, or given up), in the order they were made. Requests on parallel
// connections arrive in any order: a move sent again after a 401 or a stale nonce could reach the
// camera after the Stop that was meant to end it, and a camera that ignores Timeout would keep
// turning. A move made while another waits replaces it; stop() drops the moves not sent yet (a
// move in flight ends first) and sends Stop after the rest.
//
// GUI thread (the client's). Destroying it with requests waiting drops them; the client must
// outlive it.
class PtzRequests
{
public:
    explicit PtzRequests(OnvifClient& client);
    ~PtzRequests();

    PtzRequests(const PtzRequests&) = delete;
    PtzRequests& operator=(const PtzRequests&) = delete;

    void move(const QUrl& service, BodyWriter body, OnvifClient::Done done);
    void stop(const QUrl& service, BodyWriter body, OnvifClient::Done done);
    // Presets and the like: in turn, never dropped.
    void other(const QUrl& service, BodyWriter body, OnvifClient::Done done);

    // Requests made and not yet ended, the one in flight included.
    qsizetype waiting() const { return queue_.size() + (inFlight_ ? 1 : 0); }

private:
    struct Request
    {
        QUrl service;
        BodyWriter body;
        OnvifClient::Done done;
        bool move = false;
    };

    void add(Request request);
    void next();

    OnvifClient& client_;
    QList<Request> queue_;
    bool inFlight_ = false;
    // Tells the client's handlers whether this object still exists.
    std::shared_ptr<PtzRequests*> self_ = std::make_shared<PtzRequests*>(this);
};
