#pragma once

#include <QByteArrayView>
#include <QString>

#include <mutex>

// The last non-empty line a program wrote to its error output: the reason it gives when it stops.
// Each chunk is split on its own, so a line cut in two by the pipe ends up as its second half.
// Thread-safe: written by the error-output reader, read by whoever reports the program's end.
class LastLine
{
public:
    void update(QByteArrayView chunk);
    QString text() const;

private:
    mutable std::mutex mutex_;
    QString text_;
};
