#include "platform/quit_on_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> quitSignals{SIGTERM, SIGINT, SIGHUP};

// A signal handler can only reach the program through state it finds without arguments; this one
// descriptor is all it touches (the self-pipe pattern), and only one QuitOnSignal sets it.
volatile sig_atomic_t writeEnd = -1;

// write() may set errno, and the interrupted code may be about to read its own errno.
extern "C" void onQuitSignal(int)
{
    const int savedErrno = errno;
    // Read once: the handler may run on any thread while the main thread clears it.
    const int fd = writeEnd;
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

class SelfPipeQuit final : public QuitOnSignal
{
public:
    explicit SelfPipeQuit(QObject* parent) : QuitOnSignal(parent)
    {
        if (writeEnd >= 0 ||
            ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_.data()) != 0)
            return;
        writeEnd = fds_[1];
        notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            char buffer[64];
            while (::read(fds_[0], buffer, sizeof buffer) > 0) {
            }
            QCoreApplication::quit();
        });
        struct sigaction action = {};
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < quitSignals.size(); ++i)
            ::sigaction(quitSignals[i], &action, &previous_[i]);
        active_ = true;
    }

    ~SelfPipeQuit() override
    {
        if (!active_)
            return;
        for (std::size_t i = 0; i < quitSignals.size(); ++i)
            ::sigaction(quitSignals[i], &previous_[i], nullptr);
        writeEnd = -1;
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

    bool isActive() const override { return active_; }

private:
    std::array<int, 2> fds_{-1, -1};
    std::array<struct sigaction, quitSignals.size()> previous_{};
    QSocketNotifier* notifier_ = nullptr;
    bool active_ = false;
};

} // namespace

std::unique_ptr<QuitOnSignal> makeQuitOnSignal(QObject* parent)
{
    return std::make_unique<SelfPipeQuit>(parent);
}
