#pragma once

#include <QByteArray>
#include <QJsonValue>

namespace halvet {

// JSON text in the layout of the common "pretty printed, sorted keys" encoder that other tools
// compare against byte for byte (Qt's own writer differs in each point):
//   - one member or element per line, two spaces of indentation per level;
//   - "key" : value, with a space on each side of the colon;
//   - object keys in ascending order of their characters;
//   - "/" escaped as "\/"; '"', '\' and the control characters escaped ("\n", "\t", "\u001f"...);
//     every other character as it is, in UTF-8;
//   - an empty array or object as "[" or "{", an empty line, and "]" or "}";
//   - no line break after the last character.
class SortedPrettyJSONWriter
{
public:
    static QByteArray write(const QJsonValue &value);
};

} // namespace halvet
