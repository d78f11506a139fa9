/*
 * Carries SIGTERM and SIGINT from the handler into the Qt event loop over a socket pair. The
 * constructor publishes the write end, installs the handler, then watches the read end. The
 * destructor restores the default actions first, so a late signal cannot write to a closed
 * descriptor.
 */
#include "quit_on_signal.h"

#include <QCoreApplication>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A signal handler gets no context, so the write end has to live here; only one QuitOnSignal
// exists at a time.
volatile sig_atomic_t signalWriteFd = -1;

void onSignal(int)
{
    const char byte = 1;
    const int fd = signalWriteFd;
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0)
        return;
    // Set before the handlers go in, so the first signal already finds a descriptor to write to.
    signalWriteFd = fds_[0];
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls the signal interrupts resume where they can instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(fds_[1], &byte, 1);
        QCoreApplication::quit();
    });
}

QuitOnSignal::~QuitOnSignal()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    signalWriteFd = -1;
    // The notifier goes before the close below, since it still watches fds_[1].
    notifier_.reset();
    for (const int fd : fds_) {
        if (fd >= 0)
            ::close(fd);
    }
}
