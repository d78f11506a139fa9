#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>
#include <QString>
#include <QUrlQuery>

#include <optional>

// The switches that shape one answer. They are set on the command line for every request and
// can be overridden by query items of the same name for one request. Plain values, any thread.

// What a request must carry in its Authorization header.
struct Authorization
{
    enum class Scheme { basic, bearer };
    Scheme scheme = Scheme::basic;
    QByteArray credentials; // base64 of "user:password" for basic, the token for bearer

    // Whether `header` (the Authorization header's value, possibly empty) satisfies it.
    bool admits(QByteArrayView header) const;
    // The WWW-Authenticate value of a 401 answer.
    QByteArray challenge() const;
};

struct FaultSwitches
{
    std::optional<int> status;     // answer this HTTP status with a short body
    std::optional<int> closeAfter; // end the stream after this many frames
    std::optional<int> stallAfter; // go silent, connection open, after this many frames
    bool garbage = false;          // random bytes between the parts of a stream
    std::optional<Authorization> auth;
    bool html = false; // an HTML page where a picture is expected
};

// How the pictures look and how often they come. Compared to find a shared producer.
struct FrameFormat
{
    QSize size{1280, 720};
    double fps = 15.0;
    int quality = 80;

    bool operator==(const FrameFormat&) const = default;
};

// Limits of a frame format, checked by applySwitch.
inline constexpr int minSide = 8;
inline constexpr int maxSide = 8192;
inline constexpr double maxFps = 240.0;

// Sets the switch `name` ("status", "close-after", "stall-after", "garbage", "auth", "html",
// "size", "fps", "quality") from `value`. The word "off" switches a fault off; an empty value
// switches a flag on. Returns an error sentence for a bad value, else an empty string. An
// unknown name is an error too.
QString applySwitch(const QString& name, const QString& value, FaultSwitches& faults,
                    FrameFormat& format);

// Applies every query item that names a switch (others, such as cache busters, are ignored).
// Returns the first error sentence, or an empty string.
QString applyQuery(const QUrlQuery& query, FaultSwitches& faults, FrameFormat& format);

// The names applySwitch knows, in the order --help lists them.
QStringList switchNames();
