/*
 * Turns chunks of bytes into text lines: append() cuts off and decodes the finished ones, and the
 * rest waits in m_buffer for the next chunk or for flush() at the end of the stream.
 */
#include "NDJSONLineBuffer.h"

#include "StrictUtf8.h"

namespace halvet {

namespace {

std::optional<QString> finishedLine(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    // Decoding waits for the whole line, so a multi-byte character split between two chunks is
    // joined before it is checked.
    const std::optional<QString> text = decodeStrictUtf8(bytes);
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

QStringList NDJSONLineBuffer::append(QByteArrayView bytes)
{
    QStringList lines;
    if (bytes.isEmpty())
        return lines;
    m_buffer.append(bytes);

    qsizetype start = 0;
    for (;;) {
        const qsizetype feed = m_buffer.indexOf('\n', start);
        if (feed < 0)
            break;
        qsizetype end = feed;
        if (end > start && m_buffer.at(end - 1) == '\r')
            --end;
        if (auto line = finishedLine(QByteArrayView(m_buffer).sliced(start, end - start)))
            lines.append(*line);
        start = feed + 1;
    }
    // Consumed bytes go in one removal after the loop; removing them per line would shift the
    // remainder each time and invalidate `start`.
    if (start > 0)
        m_buffer.remove(0, start);
    return lines;
}

std::optional<QString> NDJSONLineBuffer::flush()
{
    if (m_buffer.isEmpty())
        return std::nullopt;
    // The buffer is emptied even when finishedLine() then rejects the rest as blank or not UTF-8.
    const QByteArray rest = std::exchange(m_buffer, QByteArray());
    return finishedLine(rest);
}

} // namespace halvet
