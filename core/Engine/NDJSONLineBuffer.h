#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

namespace halvet {

// Cuts a byte stream that arrives in pieces of any size into complete, trimmed text lines.
// Keeps only the bytes after the last line feed. Not thread-safe: one reader owns it.
class NDJSONLineBuffer
{
public:
    // The lines completed by these bytes, in order: a trailing carriage return is dropped,
    // lines are trimmed, empty lines and lines that are not valid UTF-8 are skipped.
    QStringList append(QByteArrayView bytes);
    // The unfinished last line (trimmed, valid UTF-8, non-empty), emptying the buffer.
    std::optional<QString> flush();

private:
    QByteArray m_buffer;
};

} // namespace halvet
