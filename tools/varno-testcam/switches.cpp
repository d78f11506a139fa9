/*
 * Turns switch names and text values into the fields of FaultSwitches and FrameFormat. applyQuery
 * passes each known query item to applySwitch, which picks the field by name, has the text parsed
 * and range-checked, and stores the result or returns an error sentence. The small readers return
 * nullopt for text they do not accept. Authorization compares a request's header with the
 * credentials that readAuth prepared.
 */
#include "switches.h"

#include <QRegularExpression>

namespace {

bool isOff(const QString& value)
{
    return value.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0;
}

std::optional<bool> readFlag(const QString& value)
{
    // QString() matches the empty value of a bare query item such as "?garbage"; a null and an
    // empty QString compare equal.
    static const QStringList on{QString(), QStringLiteral("1"), QStringLiteral("on"),
                                QStringLiteral("true"), QStringLiteral("yes")};
    static const QStringList off{QStringLiteral("0"), QStringLiteral("off"),
                                 QStringLiteral("false"), QStringLiteral("no")};
    if (on.contains(value, Qt::CaseInsensitive))
        return true;
    if (off.contains(value, Qt::CaseInsensitive))
        return false;
    return std::nullopt;
}

// Both bounds are inclusive. Empty text, trailing letters and numbers too big for int already fail
// in toInt.
std::optional<int> readInt(const QString& value, int min, int max)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || number < min || number > max)
        return std::nullopt;
    return number;
}

// Splits at the first colon: "basic:a:b" gives the scheme "basic" and the rest "a:b", stored as
// "YTpi", the form a client sends. A bearer token is kept as it stands and must not be empty.
std::optional<Authorization> readAuth(const QString& value)
{
    const qsizetype colon = value.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QString scheme = value.left(colon).toLower();
    const QString rest = value.mid(colon + 1);
    Authorization auth;
    if (scheme == QLatin1String("basic")) {
        // The password may hold colons; the user name cannot (RFC 7617).
        if (!rest.contains(QLatin1Char(':')))
            return std::nullopt;
        auth.scheme = Authorization::Scheme::basic;
        auth.credentials = rest.toUtf8().toBase64();
        return auth;
    }
    if (scheme == QLatin1String("bearer") && !rest.isEmpty()) {
        auth.scheme = Authorization::Scheme::bearer;
        auth.credentials = rest.toUtf8();
        return auth;
    }
    return std::nullopt;
}

std::optional<QSize> readSize(const QString& value)
{
    // Five digits at most keep toInt from overflowing, so its result needs no check; "640X480"
    // gives 640 by 480.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
    const QRegularExpressionMatch match = pattern.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
    if (size.width() < minSide || size.height() < minSide || size.width() > maxSide ||
        size.height() > maxSide)
        return std::nullopt;
    return size;
}

QString invalid(const QString& name, const QString& value, const char* expected)
{
    // The three-argument arg() replaces all places in one pass, so a "%1" inside the user's value
    // stays plain text.
    return QStringLiteral("Invalid %1 \"%2\": expected %3.")
        .arg(name, value, QLatin1String(expected));
}

} // namespace

// The scheme ignores case, but the credentials must match byte for byte; for basic the base64 text
// is compared without decoding. A header without a space, the empty one included, is refused.
bool Authorization::admits(QByteArrayView header) const
{
    const QByteArray value = header.toByteArray().trimmed();
    const qsizetype space = value.indexOf(' ');
    if (space < 0)
        return false;
    const QByteArray scheme = value.left(space).toLower();
    const QByteArray given = value.mid(space + 1).trimmed();
    const QByteArray wanted = this->scheme == Scheme::basic ? "basic" : "bearer";
    return scheme == wanted && given == credentials;
}

QByteArray Authorization::challenge() const
{
    return scheme == Scheme::basic ? QByteArrayLiteral("Basic realm=\"varno-testcam\"")
                                   : QByteArrayLiteral("Bearer realm=\"varno-testcam\"");
}

// applyQuery skips names not listed here, so a switch added to applySwitch must be added here too.
QStringList switchNames()
{
    return {QStringLiteral("status"),  QStringLiteral("close-after"), QStringLiteral("stall-after"),
            QStringLiteral("garbage"), QStringLiteral("auth"),        QStringLiteral("html"),
            QStringLiteral("size"),    QStringLiteral("fps"),         QStringLiteral("quality")};
}

QString applySwitch(const QString& name, const QString& value, FaultSwitches& faults,
                    FrameFormat& format)
{
    if (name == QLatin1String("garbage") || name == QLatin1String("html")) {
        const std::optional<bool> flag = readFlag(value);
        if (!flag)
            return invalid(name, value, "nothing, on or off");
        (name == QLatin1String("garbage") ? faults.garbage : faults.html) = *flag;
        return {};
    }
    if (name == QLatin1String("status") || name == QLatin1String("close-after") ||
        name == QLatin1String("stall-after")) {
        // One reference serves the three optional numbers. "off" empties the field, while 0 is a
        // real value for the frame counts: close-after=0 stores 0.
        std::optional<int>& field = name == QLatin1String("status")        ? faults.status
                                    : name == QLatin1String("close-after") ? faults.closeAfter
                                                                           : faults.stallAfter;
        if (isOff(value)) {
            field.reset();
            return {};
        }
        const bool isStatus = name == QLatin1String("status");
        const std::optional<int> number =
            isStatus ? readInt(value, 200, 599) : readInt(value, 0, 1'000'000'000);
        if (!number)
            return invalid(name, value,
                           isStatus ? "an HTTP status from 200 to 599, or off"
                                    : "a number of frames from 0 up, or off");
        field = number;
        return {};
    }
    if (name == QLatin1String("auth")) {
        if (isOff(value)) {
            faults.auth.reset();
            return {};
        }
        faults.auth = readAuth(value);
        // The value is not echoed: it holds a password or token.
        return faults.auth ? QString()
                           : QStringLiteral("Invalid auth: expected basic:USER:PASSWORD, "
                                            "bearer:TOKEN or off.");
    }
    if (name == QLatin1String("size")) {
        const std::optional<QSize> size = readSize(value);
        if (!size)
            return invalid(name, value, "WIDTHxHEIGHT, each from 8 to 8192");
        format.size = *size;
        return {};
    }
    if (name == QLatin1String("fps")) {
        bool ok = false;
        const double fps = value.toDouble(&ok);
        if (!ok || !(fps > 0.0) || fps > maxFps)
            return invalid(name, value, "frames per second above 0, at most 240");
        format.fps = fps;
        return {};
    }
    if (name == QLatin1String("quality")) {
        const std::optional<int> quality = readInt(value, 1, 100);
        if (!quality)
            return invalid(name, value, "a JPEG quality from 1 to 100");
        format.quality = *quality;
        return {};
    }
    return QStringLiteral("Unknown switch \"%1\".").arg(name);
}

// Items are applied in query order, so the later of two with the same name wins. Those before a
// bad one have already taken effect when the error comes back, so faults and format may then be
// partly changed.
QString applyQuery(const QUrlQuery& query, FaultSwitches& faults, FrameFormat& format)
{
    const QStringList names = switchNames();
    // FullyDecoded turns percent codes back into characters before parsing, so auth=basic%3Aa%3Ab
    // reads as basic:a:b.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!names.contains(key))
            continue;
        const QString error = applySwitch(key, value, faults, format);
        if (!error.isEmpty())
            return error;
    }
    return {};
}
