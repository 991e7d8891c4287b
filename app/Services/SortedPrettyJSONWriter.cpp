/*
 * Writes a JSON value as text by walking it recursively and appending to one shared byte array.
 * writeValue picks the writer for the value's type; arrays and objects call it back for their
 * contents with the depth raised by one. Line breaks and indentation come from the container, so a
 * value starts wherever the output stands.
 */
#include "SortedPrettyJSONWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace halvet {
namespace {

constexpr qsizetype kIndentWidth = 2;
// Doubles up to this size are whole numbers exactly.
constexpr double kLargestExactInteger = 9007199254740992.0;

void writeString(QByteArray &out, const QString &text)
{
    static const char kHexDigits[] = "0123456789abcdef";
    out += '"';
    for (const char byte : text.toUtf8()) {
        // char may be signed: the bytes of a non-ASCII character (0x80 and up) would then be
        // negative and pass for control characters below 0x20.
        const auto code = static_cast<unsigned char>(byte);
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (code < 0x20) {
                out += "\\u00";
                out += kHexDigits[code >> 4];
                out += kHexDigits[code & 0xf];
            } else {
                out += byte;
            }
        }
    }
    out += '"';
}

void writeNumber(QByteArray &out, double number)
{
    // The size check comes before the cast, which is undefined for a double outside qint64's
    // range. 3.0 is written as 3 and 0.5 as 0.5; a whole number above the limit, such as 1e16,
    // takes the other branch and comes out as 1e+16.
    if (std::trunc(number) == number && std::abs(number) <= kLargestExactInteger)
        out += QByteArray::number(qint64(number));
    else
        out += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
}

void writeValue(QByteArray &out, const QJsonValue &value, qsizetype depth);

void newLine(QByteArray &out, qsizetype depth)
{
    out += '\n';
    out += QByteArray(depth * kIndentWidth, ' ');
}

void writeArray(QByteArray &out, const QJsonArray &array, qsizetype depth)
{
    out += '[';
    for (qsizetype index = 0; index < array.size(); ++index) {
        out += index == 0 ? "" : ",";
        newLine(out, depth + 1);
        writeValue(out, array.at(index), depth + 1);
    }
    if (array.isEmpty())
        out += '\n';
    newLine(out, depth);
    out += ']';
}

void writeObject(QByteArray &out, const QJsonObject &object, qsizetype depth)
{
    QStringList keys = object.keys();
    // Compares code points, since QString's own order goes by UTF-16 units: U+1F600 starts with
    // the unit 0xD83D and would come before U+FF5E, though its code point is larger.
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    out += '{';
    for (qsizetype index = 0; index < keys.size(); ++index) {
        out += index == 0 ? "" : ",";
        newLine(out, depth + 1);
        writeString(out, keys.at(index));
        out += " : ";
        writeValue(out, object.value(keys.at(index)), depth + 1);
    }
    if (keys.isEmpty())
        out += '\n';
    newLine(out, depth);
    out += '}';
}

void writeValue(QByteArray &out, const QJsonValue &value, qsizetype depth)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        break;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double:
        writeNumber(out, value.toDouble());
        break;
    case QJsonValue::String:
        writeString(out, value.toString());
        break;
    case QJsonValue::Array:
        writeArray(out, value.toArray(), depth);
        break;
    case QJsonValue::Object:
        writeObject(out, value.toObject(), depth);
        break;
    }
}

} // namespace

QByteArray SortedPrettyJSONWriter::write(const QJsonValue &value)
{
    QByteArray out;
    writeValue(out, value, 0);
    return out;
}

} // namespace halvet
