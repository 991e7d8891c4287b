#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <optional>

namespace halvet {

// Qt's JSON parser keeps an integer exactly only while it fits a qint64; a larger one becomes a
// double, which holds neither every value up to 2^64 - 1 nor the top ones at all (they round up
// to 2^64). restic writes Go's unsigned 64-bit values (inode numbers, file modes) as plain
// integers. Before parsing, each integer of 2^63 to 2^64 - 1 is put into a tagged text; the
// reader of an unsigned field takes its value back exactly, every other reader refuses it as it
// refuses a number of that size.
class LargeJSONIntegers
{
public:
    // The JSON text with every integer from 2^63 to 2^64 - 1 outside a string replaced by its
    // tagged text; the text itself when it holds none.
    static QByteArray tag(const QByteArray &json);
    // The value of a tagged text, nullopt for any other value.
    static std::optional<quint64> taggedValue(const QJsonValue &value);
};

} // namespace halvet
