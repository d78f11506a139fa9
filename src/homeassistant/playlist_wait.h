#pragma once

#include "homeassistant/http_fetch.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class CertificateTrust;

namespace HomeAssistant::detail {

// Fetches a playlist until it answers 200 or the time limit passes; one try at a time, `interval`
// apart. Reports once from the event loop; destruction stops the try and the pause silently.
// GUI thread only.
class PlaylistWait : public QObject
{
public:
    PlaylistWait(QUrl playlist, std::chrono::duration<double> timeout,
                 std::chrono::milliseconds interval, std::function<void(bool)> done,
                 std::shared_ptr<CertificateTrust> trust = {});
    ~PlaylistWait() override;

private:
    void tryOnce();
    void tried(const HttpOutcome& outcome);
    void finish(bool ready);

    QUrl playlist_;
    QDeadlineTimer deadline_;
    std::chrono::milliseconds interval_;
    QTimer pause_;
    std::unique_ptr<HttpFetch> fetch_;
    std::function<void(bool)> done_;
    std::shared_ptr<CertificateTrust> trust_;
};

} // namespace HomeAssistant::detail
