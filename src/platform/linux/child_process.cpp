#include "platform/child_process.h"

#include <QFile>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds killAfter{2};

// A descriptor closed when it goes out of scope.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe
{
    Fd read;
    Fd write;

    bool open()
    {
        std::array<int, 2> fds{};
        if (::pipe2(fds.data(), O_CLOEXEC) != 0)
            return false;
        read.reset(fds[0]);
        write.reset(fds[1]);
        return true;
    }
};

QString describeErrno(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Only async-signal-safe calls between fork and exec: the parent has other threads.
[[noreturn]] void runChild(const char* program, char* const* argv, int input, int output,
                           int errorOutput, int reportExecError, pid_t parent)
{
    // Ends the child when the thread that forked it ends; that is the GUI thread, so: with Varno.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        ::_exit(127); // Varno died before the line above took effect
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP})
        ::signal(signal, SIG_DFL);
    if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
        ::dup2(errorOutput, STDERR_FILENO) < 0) {
        const int error = errno;
        [[maybe_unused]] auto written = ::write(reportExecError, &error, sizeof error);
        ::_exit(127);
    }
    // Nothing else of Varno's (sockets, files) reaches the program.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execv(program, argv);
    const int error = errno;
    [[maybe_unused]] auto written = ::write(reportExecError, &error, sizeof error);
    ::_exit(127);
}

int exitStatus(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return WTERMSIG(waitStatus);
    return waitStatus;
}

} // namespace

// Shared by the owner and the reader thread, which outlives the owner until the child is reaped.
// Signals go through the pidfd, which names this child even after its pid could be reused.
class ChildProcess::State
{
public:
    State(pid_t pid, Fd processFd, Fd output, Fd errorOutput, Handlers handlers)
        : pid_(pid), processFd_(std::move(processFd)), output_(std::move(output)),
          errorOutput_(std::move(errorOutput)), handlers_(std::move(handlers)),
          wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        for (const Fd* fd : {&output_, &errorOutput_})
            ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) | O_NONBLOCK);
    }

    pid_t pid() const { return pid_; }

    // Owner. Once this returns, no output handler runs or will run.
    void letGo()
    {
        {
            std::lock_guard lock(handlersMutex_);
            handlers_.output = nullptr;
            handlers_.errorOutput = nullptr;
        }
        signal(SIGTERM);
        terminating_ = true;
        const uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_.get(), &one, sizeof one);
    }

    // Reader thread: reads both outputs until the program has ended, reaps it, reports its exit.
    void run()
    {
        std::optional<Clock::time_point> killAt;
        bool killed = false;
        while (true) {
            if (terminating_ && !killAt)
                killAt = Clock::now() + killAfter;
            std::array<pollfd, 4> fds{{{output_.get(), POLLIN, 0},
                                       {errorOutput_.get(), POLLIN, 0},
                                       {wake_.get(), POLLIN, 0},
                                       {processFd_.get(), POLLIN, 0}}};
            int timeout = -1;
            if (killAt && !killed)
                timeout = int(std::max<int64_t>(
                    0,
                    std::chrono::ceil<std::chrono::milliseconds>(*killAt - Clock::now()).count()));
            if (::poll(fds.data(), fds.size(), timeout) < 0) {
                if (errno == EINTR)
                    continue;
                signal(SIGKILL); // cannot watch it any more: end it, and reap below
                break;
            }
            if (fds[0].revents)
                readOnce(output_, &Handlers::output);
            if (fds[1].revents)
                readOnce(errorOutput_, &Handlers::errorOutput);
            if (fds[2].revents) {
                uint64_t count = 0;
                [[maybe_unused]] auto read = ::read(wake_.get(), &count, sizeof count);
            }
            if (fds[3].revents) {
                // What it wrote before it ended is still read; a descriptor that a child of its
                // own keeps open does not hold us.
                drain(output_, &Handlers::output);
                drain(errorOutput_, &Handlers::errorOutput);
                break;
            }
            if (killAt && !killed && Clock::now() >= *killAt) {
                signal(SIGKILL);
                killed = true;
            }
        }
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        std::function<void(int)> finished;
        {
            std::lock_guard lock(handlersMutex_);
            std::swap(finished, handlers_.finished);
        }
        if (finished)
            finished(exitStatus(status));
    }

private:
    using OutputHandler = std::function<void(QByteArrayView)> Handlers::*;

    void signal(int number)
    {
        ::syscall(SYS_pidfd_send_signal, processFd_.get(), number, nullptr, 0U);
    }

    // One chunk; closes the descriptor at the end of its stream.
    void readOnce(Fd& fd, OutputHandler handler)
    {
        const ssize_t count = ::read(fd.get(), buffer_.data(), buffer_.size());
        if (count > 0)
            deliver(handler, count);
        else if (count == 0 || (errno != EAGAIN && errno != EINTR))
            fd.reset();
    }

    void drain(Fd& fd, OutputHandler handler)
    {
        while (fd.isOpen()) {
            const ssize_t count = ::read(fd.get(), buffer_.data(), buffer_.size());
            if (count <= 0)
                break;
            deliver(handler, count);
        }
    }

    void deliver(OutputHandler handler, ssize_t count)
    {
        // Held through the call, so that letGo() returns only once no handler is running.
        std::lock_guard lock(handlersMutex_);
        if (handlers_.*handler)
            (handlers_.*handler)(QByteArrayView(buffer_.data(), count));
    }

    const pid_t pid_;
    const Fd processFd_;
    Fd output_;
    Fd errorOutput_;
    std::mutex handlersMutex_;
    Handlers handlers_;
    const Fd wake_;
    std::atomic<bool> terminating_ = false;
    std::array<char, 64 * 1024> buffer_{};
};

std::unique_ptr<ChildProcess> ChildProcess::start(const QString& program,
                                                  const QStringList& arguments, Handlers handlers,
                                                  QString* error)
{
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> encoded{path};
    for (const QString& argument : arguments)
        encoded.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    Pipe output;
    Pipe errorOutput;
    Pipe execError;
    const Fd input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!output.open() || !errorOutput.open() || !execError.open() || !input.isOpen()) {
        *error = describeErrno(errno);
        return nullptr;
    }

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        *error = describeErrno(errno);
        return nullptr;
    }
    if (pid == 0)
        runChild(path.constData(), argv.data(), input.get(), output.write.get(),
                 errorOutput.write.get(), execError.write.get(), parent);

    output.write.reset();
    errorOutput.write.reset();
    execError.write.reset();
    // Closed by a successful exec; otherwise it carries the reason.
    int childError = 0;
    ssize_t count;
    do {
        count = ::read(execError.read.get(), &childError, sizeof childError);
    } while (count < 0 && errno == EINTR);
    if (count == sizeof childError) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        *error = describeErrno(childError);
        return nullptr;
    }

    Fd processFd(int(::syscall(SYS_pidfd_open, pid, 0)));
    if (!processFd.isOpen()) {
        *error = describeErrno(errno);
        ::kill(pid, SIGKILL); // not yet reaped, so the pid is still this child's
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return nullptr;
    }
    auto state = std::make_shared<State>(pid, std::move(processFd), std::move(output.read),
                                         std::move(errorOutput.read), std::move(handlers));
    std::thread([state] { state->run(); }).detach();
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(state)));
}

ChildProcess::ChildProcess(std::shared_ptr<State> state) : state_(std::move(state)) {}

ChildProcess::~ChildProcess()
{
    state_->letGo();
}

qint64 ChildProcess::processId() const
{
    return state_->pid();
}
