/*
 * Turns the command line into an Options value or a message for the user. The options are declared
 * to Qt's parser, which splits the arguments; the values are then converted and checked here or by
 * applySwitch(). Reading stops at the first bad value, so the caller gets either a complete set of
 * options or one error.
 */
#include "options.h"

#include <QCommandLineParser>

namespace {

QString description()
{
    // The line format promised for standard output is printed by main(), so the two must change
    // together.
    return QStringLiteral(
        "A small HTTP camera for tests, demos and benchmarks.\n"
        "\n"
        "Serves /stream.mjpeg (multipart/x-mixed-replace MJPEG), /snapshot.jpg (one JPEG) and /\n"
        "(a page linking both), over HTTP/1.1, one request per connection, GET and HEAD.\n"
        "The picture is a moving test pattern with the frame number and the time of day.\n"
        "\n"
        "Every switch from --status to --quality also works per request as a query item of\n"
        "the same name, which overrides the command line for that request, e.g.\n"
        "  /stream.mjpeg?close-after=3&garbage   /snapshot.jpg?auth=bearer:abc&size=320x240\n"
        "The value off switches a switch off for one request (?status=off, ?garbage=off).\n"
        "With --port 0 a free port is picked. The first line of standard output is always\n"
        "  varno-testcam <stream URL> <snapshot URL>\n"
        "SIGTERM and SIGINT stop the camera with exit code 0.");
}

} // namespace

// Starts from a default Options and overwrites only what was given on the command line. Both a
// result and an error travel in the variant, and main() tells them apart by type.
std::variant<Options, QString> readCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    parser.addHelpOption();
    parser.addVersionOption();
    // Entries with a third string take a value; garbage, html and verbose have none and are plain
    // flags. The defaults named in these texts are only words: the parser is given none, so the
    // real ones come from Options and must be kept in step.
    parser.addOptions({
        {QStringLiteral("status"),
         QStringLiteral("Answer every request with this HTTP status "
                        "(200 to 599) and a short body."),
         QStringLiteral("code")},
        {QStringLiteral("close-after"),
         QStringLiteral("End each stream after N frames (0: right after the headers)."),
         QStringLiteral("N")},
        {QStringLiteral("stall-after"),
         QStringLiteral("Stop sending after N frames but keep the connection open."),
         QStringLiteral("N")},
        {QStringLiteral("garbage"),
         QStringLiteral("Send random bytes between the pictures of a stream.")},
        {QStringLiteral("auth"),
         QStringLiteral("Require this Authorization: basic:USER:PASSWORD or bearer:TOKEN "
                        "(401 with WWW-Authenticate otherwise)."),
         QStringLiteral("scheme:secret")},
        {QStringLiteral("html"),
         QStringLiteral("Serve an HTML page instead of a picture on /stream.mjpeg and "
                        "/snapshot.jpg.")},
        {QStringLiteral("size"), QStringLiteral("Picture size (default 1280x720)."),
         QStringLiteral("WxH")},
        {QStringLiteral("fps"),
         QStringLiteral("Frames per second, may be fractional (default 15)."),
         QStringLiteral("rate")},
        {QStringLiteral("quality"), QStringLiteral("JPEG quality, 1 to 100 (default 80)."),
         QStringLiteral("q")},
        {QStringLiteral("ring"),
         QStringLiteral("Pre-encoded pictures of the moving pattern per format (default: two "
                        "seconds' worth, at most 120)."),
         QStringLiteral("N")},
        {QStringLiteral("port"), QStringLiteral("TCP port, 0 for a free one (default 8080)."),
         QStringLiteral("port")},
        {QStringLiteral("bind"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
         QStringLiteral("address")},
        {QStringLiteral("verbose"),
         QStringLiteral("One line per request on standard error (never its query or headers).")},
    });
    // Does not return for --help, --version or an unknown option: Qt prints its text and exits the
    // process. The code below therefore sees only known options.
    parser.process(arguments);

    Options options;
    // Switches that were not given are skipped and keep their defaults. If one is repeated,
    // value() returns the last. applySwitch() writes into the faults or the format, and an empty
    // string from it means success.
    for (const QString& name : switchNames()) {
        if (!parser.isSet(name))
            continue;
        const QString error = applySwitch(name, parser.value(name), options.faults, options.format);
        if (!error.isEmpty())
            return error;
    }
    if (parser.isSet(QStringLiteral("ring"))) {
        bool ok = false;
        // Text such as "12x" clears ok, while "0" converts but fails the range check: a channel
        // needs at least one slot.
        options.ringFrames = parser.value(QStringLiteral("ring")).toInt(&ok);
        if (!ok || options.ringFrames < 1 || options.ringFrames > 10'000)
            return QStringLiteral("Invalid ring \"%1\": expected a number of pictures from 1 to "
                                  "10000.")
                .arg(parser.value(QStringLiteral("ring")));
    }
    if (parser.isSet(QStringLiteral("port"))) {
        bool ok = false;
        // An unsigned conversion, so "-1" is refused through ok.
        const uint port = parser.value(QStringLiteral("port")).toUInt(&ok);
        if (!ok || port > 65535)
            return QStringLiteral("Invalid port \"%1\": expected 0 to 65535.")
                .arg(parser.value(QStringLiteral("port")));
        // The range check has to come before this cast: 65536 would wrap to 0, which asks for a
        // free port.
        options.port = static_cast<quint16>(port);
    }
    if (parser.isSet(QStringLiteral("bind"))) {
        const QString address = parser.value(QStringLiteral("bind"));
        // setAddress() only reads IP literals and looks up no names, so "localhost" is mapped by
        // hand, to the IPv4 loopback address.
        if (address == QLatin1String("localhost"))
            options.bind = QHostAddress(QHostAddress::LocalHost);
        else if (!options.bind.setAddress(address))
            return QStringLiteral("Invalid bind \"%1\": expected an IP address.").arg(address);
    }
    options.verbose = parser.isSet(QStringLiteral("verbose"));
    return options;
}
