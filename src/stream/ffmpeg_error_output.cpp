#include "stream/ffmpeg_error_output.h"

#include <array>

namespace {

constexpr std::array errorLevels{QByteArrayView("error"), QByteArrayView("fatal"),
                                 QByteArrayView("panic")};
constexpr std::array otherLevels{QByteArrayView("warning"), QByteArrayView("info"),
                                 QByteArrayView("verbose"), QByteArrayView("debug"),
                                 QByteArrayView("trace")};

template <typename Names> bool among(QByteArrayView word, const Names& names)
{
    for (const QByteArrayView name : names) {
        if (word == name)
            return true;
    }
    return false;
}

// A device ffmpeg could not open, or a decoder that fell back from it: ffmpeg goes on in
// software, and a camera that fails later fails for another reason.
bool aboutHardwareDevice(QByteArrayView text)
{
    const QByteArray lower = text.toByteArray().toLower();
    for (const char* word : {"avhwdevicecontext", "avhwframescontext", "vaapi", "va-api", "libva",
                             "hwaccel", "hw_device", "device creation failed", "/dev/dri/"}) {
        if (lower.contains(word))
            return true;
    }
    return false;
}

// "Stream #0:0: Video: h264 (High), yuvj420p(pc, bt709, progressive), 1920x1080 [SAR 1:1 ...":
// the video's description, from its first ": Video: " on; empty for other lines.
QByteArrayView videoDescription(QByteArrayView line)
{
    const qsizetype video = line.indexOf(": Video: ");
    return video < 0 ? QByteArrayView() : line.sliced(video);
}

// ", <width>x<height>" followed by a space, a comma or the end.
std::optional<QSize> sizeOfVideo(QByteArrayView description)
{
    for (qsizetype comma = description.indexOf(", "); comma >= 0;
         comma = description.indexOf(", ", comma + 1)) {
        const QByteArrayView rest = description.sliced(comma + 2);
        const qsizetype x = rest.indexOf('x');
        if (x < 1)
            continue;
        qsizetype end = x + 1;
        while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9')
            ++end;
        bool widthOk = false;
        bool heightOk = false;
        const int width = rest.first(x).toInt(&widthOk);
        const int lines = rest.sliced(x + 1, end - x - 1).toInt(&heightOk);
        if (widthOk && heightOk && (end == rest.size() || rest[end] == ' ' || rest[end] == ','))
            return QSize(width, lines);
    }
    return std::nullopt;
}

// The matrix the stream names, else the one its lines call for.
std::optional<ColourMatrix> matrixOfVideo(QByteArrayView description)
{
    // The colour space comes first where ffmpeg names space, primaries and transfer.
    std::optional<std::pair<qsizetype, ColourMatrix>> named;
    for (const auto& [name, matrix] :
         {std::pair{"bt709", ColourMatrix::bt709}, std::pair{"smpte170m", ColourMatrix::bt601},
          std::pair{"bt470bg", ColourMatrix::bt601}}) {
        const qsizetype at = description.indexOf(name);
        if (at >= 0 && (!named || at < named->first))
            named = std::pair{at, matrix};
    }
    if (named)
        return named->second;
    if (const std::optional<QSize> size = sizeOfVideo(description))
        return matrixForLines(size->height());
    return std::nullopt;
}

} // namespace

void FFmpegErrorOutput::update(QByteArrayView chunk)
{
    while (!chunk.isEmpty()) {
        qsizetype end = 0;
        while (end < chunk.size() && chunk[end] != '\n' && chunk[end] != '\r')
            ++end;
        const qsizetype room = lineCeiling - partial_.size();
        partial_.append(chunk.first(std::min(end, std::max<qsizetype>(room, 0))));
        if (end == chunk.size())
            return;
        if (!partial_.isEmpty())
            line(partial_);
        partial_.clear();
        chunk = chunk.sliced(end + 1);
    }
}

void FFmpegErrorOutput::finish()
{
    if (!partial_.isEmpty())
        line(partial_);
    partial_.clear();
}

void FFmpegErrorOutput::line(QByteArrayView text)
{
    // "[context @ 0x...] [level] message", contexts nested or none; a line without a level
    // continues the one before it.
    QByteArray message;
    std::optional<bool> error;
    QByteArrayView rest = text;
    while (!error && rest.startsWith('[')) {
        const qsizetype close = rest.indexOf(']');
        if (close < 0)
            break;
        const QByteArrayView word = rest.sliced(1, close - 1);
        qsizetype next = close + 1;
        if (next < rest.size() && rest[next] == ' ')
            ++next;
        if (among(word, errorLevels) || among(word, otherLevels))
            error = among(word, errorLevels);
        else
            message.append(rest.first(next));
        rest = rest.sliced(next);
    }
    message.append(rest);
    if (error)
        errorLevel_ = *error;
    if (errorLevel_) {
        if (!aboutHardwareDevice(text))
            lastLine_.update(message);
        return;
    }
    // Only the input's own description: the output's shows the scaled pictures.
    if (rest.startsWith("Output #"))
        inputDescribed_ = true;
    if (inputDescribed_ || !rest.contains("Stream #"))
        return;
    const QByteArrayView description = videoDescription(rest);
    if (description.isEmpty())
        return;
    if (matrix_.load() < 0) {
        if (const std::optional<ColourMatrix> matrix = matrixOfVideo(description))
            matrix_ = int(*matrix);
    }
    if (size_.load() == 0) {
        if (const std::optional<QSize> size = sizeOfVideo(description); size && !size->isEmpty())
            size_ = (uint64_t(uint32_t(size->width())) << 32) | uint32_t(size->height());
    }
}

QSize FFmpegErrorOutput::sourceSize() const
{
    const uint64_t packed = size_.load();
    if (packed == 0)
        return {};
    return {int(uint32_t(packed >> 32)), int(uint32_t(packed))};
}

std::optional<ColourMatrix> FFmpegErrorOutput::sourceMatrix() const
{
    const int matrix = matrix_.load();
    if (matrix < 0)
        return std::nullopt;
    return ColourMatrix(matrix);
}
