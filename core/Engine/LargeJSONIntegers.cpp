#include "LargeJSONIntegers.h"

#include <QStringView>
#include <charconv>
#include <iterator>
#include <limits>

namespace halvet {

namespace {

// A text no parsed string of restic's can start with: its first character is U+0000, which no
// path and no message of restic holds.
constexpr char16_t tagPrefixCharacters[] = u"\0uint64:";
constexpr QStringView tagPrefix(tagPrefixCharacters, std::size(tagPrefixCharacters) - 1);
constexpr QByteArrayView tagPrefixInJSON = "\"\\u0000uint64:";

bool isNumberCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The value of a plain unsigned integer above qint64's range that fits a quint64.
std::optional<quint64> largeUnsigned(QByteArrayView token)
{
    // Fewer than 19 digits fit a qint64; a leading zero is no JSON integer.
    if (token.size() < 19 || token.front() == '0')
        return std::nullopt;
    for (const char c : token) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    quint64 value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size())
        return std::nullopt;
    if (value <= static_cast<quint64>(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return value;
}

} // namespace

QByteArray LargeJSONIntegers::tag(const QByteArray &json)
{
    QByteArray tagged;
    qsizetype copied = 0; // bytes of json already in `tagged`
    bool inString = false;
    for (qsizetype index = 0; index < json.size(); ++index) {
        const char c = json.at(index);
        if (inString) {
            if (c == '\\')
                ++index;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (!(c == '-' || (c >= '0' && c <= '9')))
            continue;
        const qsizetype start = index;
        while (index < json.size() && isNumberCharacter(json.at(index)))
            ++index;
        const QByteArrayView token(json.constData() + start, index - start);
        --index; // the loop steps past the token's last character
        if (!largeUnsigned(token))
            continue;
        if (tagged.isNull())
            tagged.reserve(json.size() + 32);
        tagged.append(json.constData() + copied, start - copied);
        tagged.append(tagPrefixInJSON).append(token).append('"');
        copied = start + token.size();
    }
    if (tagged.isNull())
        return json;
    tagged.append(json.constData() + copied, json.size() - copied);
    return tagged;
}

std::optional<quint64> LargeJSONIntegers::taggedValue(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (!text.startsWith(tagPrefix))
        return std::nullopt;
    const QByteArray digits = QStringView(text).sliced(tagPrefix.size()).toLatin1();
    return largeUnsigned(digits);
}

} // namespace halvet
