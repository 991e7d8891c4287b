#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What the fuzz targets share: the input as the program would receive it, and a loud stop when
// a property of the code under test does not hold (libFuzzer then keeps the input).
namespace halvet::fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The bytes read as UTF-8, as the program reads a file or a child's output (invalid sequences
// become U+FFFD).
inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The text cut at NUL characters into exactly `count` fields (missing ones empty, the last one
// keeps the rest).
inline QStringList fields(const QString &text, qsizetype count)
{
    QStringList parts = text.split(QChar(0));
    while (parts.size() > count)
        parts[count - 1] += QChar(0) + parts.takeAt(count);
    while (parts.size() < count)
        parts.append(QString());
    return parts;
}

[[noreturn]] inline void fail(const char *property, const QString &detail = {})
{
    std::fprintf(stderr, "property broken: %s\n%s\n", property, detail.toUtf8().constData());
    std::abort();
}

inline void check(bool holds, const char *property, const QString &detail = {})
{
    if (!holds)
        fail(property, detail);
}

} // namespace halvet::fuzz
