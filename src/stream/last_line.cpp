/*
 * Finds the last non-empty line of a chunk by scanning back from its end, and takes the lock only
 * to store or copy the result.
 */
#include "stream/last_line.h"

namespace {

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

void LastLine::update(QByteArrayView chunk)
{
    // Invalid UTF-8 becomes the replacement character.
    const QString text = QString::fromUtf8(chunk);
    qsizetype end = text.size();
    while (end > 0 && isNewline(text[end - 1]))
        --end;
    if (end == 0)
        return;
    // For "a\nb\n\n", end has dropped from 5 to 3 and start stops at 2, giving "b".
    qsizetype start = end;
    while (start > 0 && !isNewline(text[start - 1]))
        --start;
    const QString line = text.mid(start, end - start);
    std::lock_guard lock(mutex_);
    text_ = line;
}

QString LastLine::text() const
{
    std::lock_guard lock(mutex_);
    return text_;
}
