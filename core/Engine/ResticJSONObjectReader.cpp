/*
 * Turns JSON values into typed fields and throws with the key path at the first mismatch.
 * readRecord() lets the record's visitFields() call field() for each key; field() settles missing
 * and null values, then a read() overload checks the type. Nested records and lists come back to
 * these overloads with a longer path, so an error deep inside still names its full place. Integers
 * too large for qint64 arrive as tagged strings, which the quint64 and double overloads accept and
 * the text and timestamp ones refuse.
 */
#include "ResticJSONObjectReader.h"

#include "LargeJSONIntegers.h"
#include "ResticDateCodec.h"

#include <QVariant>
#include <cmath>
#include <utility>

namespace halvet {

namespace {

// 2^63 and 2^64 as doubles: the first integers outside qint64 and quint64.
constexpr double twoToThe63 = 9223372036854775808.0;
constexpr double twoToThe64 = 18446744073709551616.0;

// A JSON number the parser kept as an exact integer, or nullopt when it was kept as a double.
std::optional<qint64> exactInteger(const QJsonValue &value)
{
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return variant.toLongLong();
    return std::nullopt;
}

} // namespace

ResticJSONObjectReader::ResticJSONObjectReader(const QJsonObject &object, QString path)
    : m_object(object)
    , m_path(std::move(path))
{
}

void ResticJSONObjectReader::read(const QJsonValue &value, QString &out, const QString &path)
{
    // A tagged number is a string to Qt and would pass for real text without the second test.
    if (!value.isString() || LargeJSONIntegers::taggedValue(value))
        fail(path, QStringLiteral("expected text"));
    out = value.toString();
}

void ResticJSONObjectReader::read(const QJsonValue &value, qint64 &out, const QString &path)
{
    if (LargeJSONIntegers::taggedValue(value))
        fail(path, QStringLiteral("number out of range"));
    if (!value.isDouble())
        fail(path, QStringLiteral("expected an integer"));
    if (const auto exact = exactInteger(value)) {
        out = *exact;
        return;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number)
        fail(path, QStringLiteral("expected an integer"));
    // -2^63 is itself a valid qint64, so the lower bound is allowed. The highest qint64, 2^63 - 1,
    // has no exact double and rounds to 2^63, so the upper bound is excluded. Casting a double
    // outside this range is undefined behaviour.
    if (number < -twoToThe63 || number >= twoToThe63)
        fail(path, QStringLiteral("number out of range"));
    out = static_cast<qint64>(number);
}

void ResticJSONObjectReader::read(const QJsonValue &value, quint64 &out, const QString &path)
{
    if (const std::optional<quint64> large = LargeJSONIntegers::taggedValue(value)) {
        out = *large;
        return;
    }
    if (!value.isDouble())
        fail(path, QStringLiteral("expected an integer"));
    if (const auto exact = exactInteger(value)) {
        // Must come before the cast, which would turn -1 into 18446744073709551615.
        if (*exact < 0)
            fail(path, QStringLiteral("number out of range"));
        out = static_cast<quint64>(*exact);
        return;
    }
    // What still arrives as a double has a fraction or an exponent, or lies beyond 64 bits.
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number)
        fail(path, QStringLiteral("expected an integer"));
    if (number < 0 || number >= twoToThe64)
        fail(path, QStringLiteral("number out of range"));
    out = static_cast<quint64>(number);
}

void ResticJSONObjectReader::read(const QJsonValue &value, double &out, const QString &path)
{
    if (const std::optional<quint64> large = LargeJSONIntegers::taggedValue(value)) {
        // A double holds 53 significant bits, so the largest quint64, 2^64 - 1, becomes 2^64 here.
        out = static_cast<double>(*large);
        return;
    }
    if (!value.isDouble())
        fail(path, QStringLiteral("expected a number"));
    out = value.toDouble();
}

void ResticJSONObjectReader::read(const QJsonValue &value, QDateTime &out, const QString &path)
{
    if (!value.isString() || LargeJSONIntegers::taggedValue(value))
        fail(path, QStringLiteral("expected a timestamp text"));
    const QString text = value.toString();
    const auto time = ResticDateCodec::parse(text);
    if (!time)
        fail(path, ResticDateCodec::invalidTimestampMessage(text));
    out = *time;
}

void ResticJSONObjectReader::read(const QJsonValue &value, QStringList &out, const QString &path)
{
    if (!value.isArray())
        fail(path, QStringLiteral("expected a list of text"));
    const QJsonArray array = value.toArray();
    out.clear();
    out.reserve(array.size());
    for (qsizetype index = 0; index < array.size(); ++index) {
        QString element;
        // Null elements are not skipped: ["a", null] at path "list" fails with key "list[1]":
        // expected text. The list then already holds the elements before the bad one.
        read(array.at(index), element, elementPath(path, index));
        out.append(element);
    }
}

QString ResticJSONObjectReader::elementPath(const QString &path, qsizetype index)
{
    return path + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

void ResticJSONObjectReader::fail(const QString &path, const QString &problem)
{
    // An empty path means the top-level value itself, which has no key to name.
    const QString where = path.isEmpty() ? QStringLiteral("value") : QStringLiteral("key \"%1\"").arg(path);
    throw ResticJSONReadError(where + QStringLiteral(": ") + problem);
}

QString ResticJSONObjectReader::childPath(const char *key) const
{
    const QString name = QString::fromLatin1(key);
    // Within the record at "matches[2]", key "x" becomes "matches[2].x".
    return m_path.isEmpty() ? name : m_path + QLatin1Char('.') + name;
}

} // namespace halvet
