#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A program run as a child of Varno, started with an argument list and never through a shell. Its
// standard input is the null device; its standard output and error output are read on a thread
// of the child's own, each in order and one chunk at a time.
//
// The child never outlives Varno: it is asked to end when Varno dies, however Varno dies, and when
// its owner lets go of it (terminated, then killed if it has not ended 2 s later). Its exit is
// always reaped. Start it from the GUI thread: the kernel ties "Varno died" to the thread that
// started the child.
class ChildProcess
{
public:
    struct Handlers
    {
        // Reader thread, one chunk at a time, never after the owner has let go.
        std::function<void(QByteArrayView)> output;
        std::function<void(QByteArrayView)> errorOutput;
        // Reader thread, once, after both outputs have been read: the exit code, or the number of
        // the signal that ended the program. Runs even after the owner has let go.
        std::function<void(int status)> finished;
    };

    // Launches `program`; null, with the reason in `error`, when it cannot run.
    static std::unique_ptr<ChildProcess> start(const QString& program, const QStringList& arguments,
                                               Handlers handlers, QString* error);

    // Stops the output handlers (waiting for one that is running), then ends the program. Returns
    // without waiting for the program.
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The program's process id, for tests and logs.
    qint64 processId() const;

    class State;

private:
    explicit ChildProcess(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};
