#pragma once

#include "frame_channel.h"
#include "http_request.h"
#include "http_response.h"
#include "switches.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

class ChannelPool;

// One client connection: reads one request, answers it with the switches of the command line
// and the request's query, and closes. A stream answer stays until its faults end it or the
// client leaves. Deletes itself (and its socket) when the connection is gone. GUI thread only.
class HttpSession : public QObject
{
    Q_OBJECT

public:
    // Takes `socket` over. `pool` and `defaults` outlive the session.
    HttpSession(QTcpSocket* socket, ChannelPool& pool, const FaultSwitches& defaults, bool verbose,
                QObject* parent = nullptr);

private:
    void readHead();
    void answer(const HttpRequest& request);
    void sendStatus(int status, const QByteArray& body, const HeaderList& extra = {});
    void sendBody(int status, const QByteArray& contentType, const QByteArray& body,
                  const HeaderList& extra = {});
    void startStream(FrameChannel& channel);
    void sendFrame(const Frame& frame);
    void endStream();
    void stall();
    void finish();
    void log(int status) const;

    QTcpSocket* socket_;
    ChannelPool& pool_;
    const FaultSwitches& defaults_;
    bool verbose_;
    QByteArray received_;
    QTimer headTimer_;
    bool headOnly_ = false;
    QByteArray method_;
    QString path_;

    // The stream, once started.
    FaultSwitches faults_;
    QPointer<FrameChannel> channel_;
    int framesSent_ = 0;
};
