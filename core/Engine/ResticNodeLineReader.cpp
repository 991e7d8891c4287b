/*
 * Turns the lines of a listing into nodes with a cursor that walks the text once and gives up at
 * the first thing it does not expect. A given-up line is read again from its start by the full
 * parser, so refusing is harmless while accepting something wrongly would change the result.
 * During the walk texts are kept as views into the line; strings are made after the whole line has
 * been accepted. The lists of known types and permissions live as long as the reader and grow from
 * line to line.
 */
#include "ResticNodeLineReader.h"

#include "ResticJSONStreamParser.h"

#include <QDate>
#include <QDateTime>

namespace halvet {

namespace {

// At most this many distinct texts are shared per kind; more are copied per node.
constexpr qsizetype sharedTextLimit = 64;
// Bounds the recursion of skipValue: the outermost value has depth 0, and a value at depth 33
// sends the line to the full parser.
constexpr int skipDepthLimit = 32;
// A plain integer of at most this many digits fits a qint64, as which the full parser keeps it.
constexpr qsizetype maxPlainDigits = 18;

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A cursor over one line; every read returns false when the line is not of the usual shape.
class Cursor
{
public:
    // Keeps a view, not a copy: the line must outlive the cursor and the views it hands out.
    explicit Cursor(QStringView text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_position >= m_text.size(); }
    qsizetype position() const { return m_position; }

    void skipSpace()
    {
        while (m_position < m_text.size()) {
            const char16_t c = m_text[m_position].unicode();
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                return;
            ++m_position;
        }
    }

    // On a mismatch only white space has been passed, so the caller can go on to try another
    // character, as the loops do with a comma and then a closing bracket.
    bool take(char16_t expected)
    {
        skipSpace();
        if (m_position >= m_text.size() || m_text[m_position].unicode() != expected)
            return false;
        ++m_position;
        return true;
    }

    bool peek(char16_t expected)
    {
        skipSpace();
        return m_position < m_text.size() && m_text[m_position].unicode() == expected;
    }

    // A string without escapes; `start` is the position of its first character.
    bool plainString(QStringView &out, qsizetype &start)
    {
        if (!take(u'"'))
            return false;
        start = m_position;
        while (m_position < m_text.size()) {
            const char16_t c = m_text[m_position].unicode();
            if (c == u'"') {
                out = m_text.sliced(start, m_position - start);
                ++m_position;
                return true;
            }
            // With an escape the raw characters would not be the text's value, so a view could not
            // stand for it; bare control characters are not allowed in JSON strings.
            if (c == u'\\' || c < 0x20)
                return false;
            ++m_position;
        }
        return false;
    }

    // Looks at the four letters alone. In "nullx" the "x" is caught by the caller, which then
    // finds neither a comma nor a closing brace.
    bool null()
    {
        skipSpace();
        if (m_text.sliced(m_position).startsWith(u"null")) {
            m_position += 4;
            return true;
        }
        return false;
    }

    // A plain JSON integer of at most maxPlainDigits digits (so it is exact in any reading).
    bool integer(qint64 &out)
    {
        skipSpace();
        bool negative = false;
        if (m_position < m_text.size() && m_text[m_position].unicode() == u'-') {
            negative = true;
            ++m_position;
        }
        const qsizetype first = m_position;
        qint64 value = 0;
        while (m_position < m_text.size()) {
            const char16_t c = m_text[m_position].unicode();
            if (c < u'0' || c > u'9')
                break;
            // Longer numbers (such as 64-bit inodes) would overflow here: the full parser reads them.
            if (m_position - first == maxPlainDigits)
                return false;
            value = value * 10 + (c - u'0');
            ++m_position;
        }
        const qsizetype digits = m_position - first;
        // Refuses a lone "-", a value that is no number at all, and leading zeros as in "07",
        // which JSON does not allow; "0" itself passes.
        if (digits == 0 || (digits > 1 && m_text[first].unicode() == u'0'))
            return false;
        if (m_position < m_text.size()) {
            const char16_t next = m_text[m_position].unicode();
            if (next == u'.' || next == u'e' || next == u'E')
                return false;
        }
        out = negative ? -value : value;
        return true;
    }

    // Any JSON value, checked but not kept.
    bool skipValue(int depth = 0)
    {
        if (depth > skipDepthLimit)
            return false;
        skipSpace();
        if (m_position >= m_text.size())
            return false;
        const char16_t c = m_text[m_position].unicode();
        if (c == u'"')
            return skipString();
        if (c == u'{' || c == u'[') {
            const char16_t close = c == u'{' ? u'}' : u']';
            ++m_position;
            // An empty object or array has to be closed here, since the loop below demands an
            // entry in each round. For the same reason "[1,]" is refused: after the comma a value
            // must follow.
            if (take(close))
                return true;
            for (;;) {
                if (c == u'{') {
                    // skipString steps over its first character unchecked, so the quote has to be
                    // confirmed before the call.
                    if (!peek(u'"') || !skipString() || !take(u':'))
                        return false;
                }
                if (!skipValue(depth + 1))
                    return false;
                if (take(u','))
                    continue;
                return take(close);
            }
        }
        for (const QStringView word : {QStringView(u"true"), QStringView(u"false"), QStringView(u"null")}) {
            if (m_text.sliced(m_position).startsWith(word)) {
                m_position += word.size();
                return true;
            }
        }
        return skipNumber();
    }

private:
    bool digits()
    {
        const qsizetype first = m_position;
        while (m_position < m_text.size() && m_text[m_position] >= u'0' && m_text[m_position] <= u'9')
            ++m_position;
        return m_position > first;
    }

    // Only a plain integer of at most maxPlainDigits digits: the full parser refuses numbers
    // whose value is out of range (such as 1e400), and telling those apart is its job.
    bool skipNumber()
    {
        // Relies on skipValue having made sure that there is a character here. The sign is passed
        // before counting, so it takes none of the allowed digits.
        if (m_text[m_position] == u'-')
            ++m_position;
        const qsizetype first = m_position;
        // A leading zero is taken alone: in "012" the cursor stops before the "1", and the caller
        // then fails to find a comma or a closing bracket.
        if (m_position < m_text.size() && m_text[m_position] == u'0')
            ++m_position;
        else if (!digits())
            return false;
        if (m_position - first > maxPlainDigits)
            return false;
        return m_position >= m_text.size()
               || (m_text[m_position] != u'.' && m_text[m_position] != u'e' && m_text[m_position] != u'E');
    }

    bool skipString()
    {
        ++m_position; // the opening quote
        while (m_position < m_text.size()) {
            const char16_t c = m_text[m_position].unicode();
            if (c == u'"') {
                ++m_position;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == u'\\') {
                ++m_position;
                if (m_position >= m_text.size())
                    return false;
                const char16_t escaped = m_text[m_position].unicode();
                if (escaped == u'u') {
                    for (int i = 1; i <= 4; ++i) {
                        // The cursor stands on the "u", so the four digits are at offsets 1 to 4
                        // and must lie within the text. Moving on by 4 reaches the last digit, and
                        // the step at the end of the loop passes it.
                        if (m_position + i >= m_text.size() || !isHexDigit(m_text[m_position + i].unicode()))
                            return false;
                    }
                    m_position += 4;
                } else if (!QStringView(u"\"\\/bfnrt").contains(QChar(escaped))) {
                    return false;
                }
            }
            ++m_position;
        }
        return false;
    }

    QStringView m_text;
    qsizetype m_position = 0;
};

// Does not check bounds: the caller must make sure that both `at` and `at + 1` lie within the
// text.
bool twoDigits(QStringView text, qsizetype at, int &out)
{
    const char16_t a = text[at].unicode();
    const char16_t b = text[at + 1].unicode();
    if (a < u'0' || a > u'9' || b < u'0' || b > u'9')
        return false;
    out = (a - u'0') * 10 + (b - u'0');
    return true;
}

// restic's usual timestamp, "2024-05-01T12:34:56.123456789+02:00" (fraction and offset as
// restic writes them, or "Z"), read as ResticDateCodec reads it: milliseconds cut, not rounded.
bool usualTimestamp(QStringView text, QDateTime &out)
{
    // The shortest form, "2024-05-01T12:34:56Z", has 20 characters. This check comes first because
    // the fixed positions read below, up to index 19, depend on it.
    if (text.size() < 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':')
        return false;
    int century = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!twoDigits(text, 0, century) || !twoDigits(text, 2, year) || !twoDigits(text, 5, month) || !twoDigits(text, 8, day)
        || !twoDigits(text, 11, hour) || !twoDigits(text, 14, minute) || !twoDigits(text, 17, second))
        return false;
    qsizetype position = 19;
    int milliseconds = 0;
    if (text[position] == u'.') {
        ++position;
        int taken = 0;
        // Digits after the third are passed but not counted: ".123456789" gives 123. Shorter
        // fractions are padded by the loop that follows, so ".5" becomes 500, not 5.
        while (position < text.size() && text[position] >= u'0' && text[position] <= u'9') {
            if (taken < 3) {
                milliseconds = milliseconds * 10 + (text[position].unicode() - u'0');
                ++taken;
            }
            ++position;
        }
        for (; taken < 3; ++taken)
            milliseconds *= 10;
    }
    int offsetSeconds = 0;
    // The zone is all that remains, so stray characters after the offset make the comparison fail
    // and the line goes to the full parser.
    const QStringView zone = text.sliced(position);
    if (zone == u"Z") {
        offsetSeconds = 0;
    } else if (zone.size() == 6 && (zone[0] == u'+' || zone[0] == u'-') && zone[3] == u':') {
        int offsetHours = 0, offsetMinutes = 0;
        if (!twoDigits(zone, 1, offsetHours) || !twoDigits(zone, 4, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
            return false;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (zone[0] == u'-' ? -1 : 1);
    } else {
        return false;
    }
    // The date check refuses days such as February 30, and a leap second (":60") is refused as
    // well; the full parser decides on those.
    const QDate date(century * 100 + year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return false;
    // Local time is ahead of UTC for a positive offset, hence the subtraction. For
    // "2024-05-01T12:34:56.123+02:00": 19844 days * 86400 + 45296 - 7200 = 1714559696 seconds,
    // then 1714559696123 milliseconds. The result is in UTC; the offset itself is not kept.
    const qint64 seconds = (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400 + hour * 3600 + minute * 60
                           + second - offsetSeconds;
    out = QDateTime::fromMSecsSinceEpoch(seconds * 1000 + milliseconds, Qt::UTC);
    return true;
}

// The text of `path` from `from` on, sharing the path's storage (the path's terminating zero ends
// it too), so a name costs no allocation of its own.
QString sharedSuffix(QString &path, qsizetype from)
{
    // Works on QString's internal data pointer. Without a header there is no reference count to
    // share, so the text is copied instead.
    QStringPrivate &data = path.data_ptr();
    if (!data.d_ptr())
        return path.sliced(from);
    // The pointer built from a header takes over a reference without adding one. Without this step
    // both strings would release the same storage.
    data.d_ptr()->ref();
    return QString(QStringPrivate(data.d_ptr(), data.data() + from, data.size - from));
}

// One bit for each known key, collected in `seen` to notice repeated keys and to tell whether path
// and type were there.
enum Field : unsigned {
    nameField = 1u << 0,
    typeField = 1u << 1,
    pathField = 1u << 2,
    messageTypeField = 1u << 3,
    structTypeField = 1u << 4,
    uidField = 1u << 5,
    gidField = 1u << 6,
    sizeField = 1u << 7,
    modeField = 1u << 8,
    permissionsField = 1u << 9,
    mtimeField = 1u << 10,
    atimeField = 1u << 11,
    ctimeField = 1u << 12,
    inodeField = 1u << 13,
};

} // namespace

std::optional<ResticNode> ResticNodeLineReader::read(const QString &line)
{
    // The outer optional says whether the line was settled, the inner one whether it was a node. A
    // settled line without a node is a final answer and is not parsed again.
    if (auto usual = readUsualLine(line))
        return std::move(*usual);
    return ResticJSONStreamParser::parseListNode(line);
}

// Returns a string that shares its storage with the earlier equal one. The search is linear, which
// stays cheap because the list is short.
QString ResticNodeLineReader::shared(QStringView text, QList<QString> &known)
{
    for (const QString &candidate : std::as_const(known)) {
        if (candidate == text)
            return candidate;
    }
    QString made = text.toString();
    // Once the list is full, a new text is still returned, but as its own copy, so unusual input
    // cannot make the list grow without end.
    if (known.size() < sharedTextLimit)
        known.append(made);
    return made;
}

std::optional<std::optional<ResticNode>> ResticNodeLineReader::readUsualLine(const QString &line)
{
    Cursor cursor(line);
    if (!cursor.take(u'{'))
        return std::nullopt;

    // Numbers and times go straight into this node, while texts wait as views; giving up midway
    // just drops it.
    ResticNode node;
    unsigned seen = 0;
    QStringView name, type, path, messageType, structType, permissions;
    qsizetype pathStart = 0, ignoredStart = 0;
    const auto optionalInteger = [&cursor](std::optional<qint64> &out) {
        if (cursor.null()) {
            out.reset();
            return true;
        }
        qint64 value = 0;
        if (!cursor.integer(value))
            return false;
        out = value;
        return true;
    };
    const auto optionalUnsigned = [&cursor](std::optional<quint64> &out) {
        if (cursor.null()) {
            out.reset();
            return true;
        }
        qint64 value = 0;
        // A negative number would turn into a huge one in the cast below, so it is left to the
        // full parser.
        if (!cursor.integer(value) || value < 0)
            return false;
        out = static_cast<quint64>(value);
        return true;
    };
    const auto optionalText = [&cursor](QStringView &out, qsizetype &start, bool &present) {
        if (cursor.null()) {
            present = false;
            return true;
        }
        // Tells an empty text from null: empty permissions are kept as an empty text, null ones
        // leave the field without a value.
        present = true;
        return cursor.plainString(out, start);
    };
    const auto optionalTime = [&cursor](std::optional<QDateTime> &out) {
        if (cursor.null()) {
            out.reset();
            return true;
        }
        QStringView text;
        qsizetype start = 0;
        QDateTime time;
        if (!cursor.plainString(text, start) || !usualTimestamp(text, time))
            return false;
        out = time;
        return true;
    };

    bool hasName = false, hasMessageType = false, hasStructType = false, hasPermissions = false;
    // An object without keys ends here, so that the loop can demand a key in each round and a
    // trailing comma is refused.
    if (!cursor.take(u'}')) {
        for (;;) {
            QStringView key;
            qsizetype keyStart = 0;
            if (!cursor.plainString(key, keyStart) || !cursor.take(u':'))
                return std::nullopt;
            unsigned field = 0;
            bool ok = true;
            if (key == u"name") {
                field = nameField;
                ok = optionalText(name, ignoredStart, hasName);
            } else if (key == u"type") {
                field = typeField;
                // Unlike the name, the type and the path are not accepted as null here; such a
                // line goes to the full parser.
                ok = cursor.plainString(type, ignoredStart);
            } else if (key == u"path") {
                field = pathField;
                ok = cursor.plainString(path, pathStart);
            } else if (key == u"message_type") {
                field = messageTypeField;
                ok = optionalText(messageType, ignoredStart, hasMessageType);
            } else if (key == u"struct_type") {
                field = structTypeField;
                ok = optionalText(structType, ignoredStart, hasStructType);
            } else if (key == u"uid") {
                field = uidField;
                ok = optionalInteger(node.uid);
            } else if (key == u"gid") {
                field = gidField;
                ok = optionalInteger(node.gid);
            } else if (key == u"size") {
                field = sizeField;
                ok = optionalInteger(node.size);
            } else if (key == u"mode") {
                field = modeField;
                ok = optionalUnsigned(node.mode);
            } else if (key == u"permissions") {
                field = permissionsField;
                ok = optionalText(permissions, ignoredStart, hasPermissions);
            } else if (key == u"mtime") {
                field = mtimeField;
                ok = optionalTime(node.mtime);
            } else if (key == u"atime") {
                field = atimeField;
                ok = optionalTime(node.atime);
            } else if (key == u"ctime") {
                field = ctimeField;
                ok = optionalTime(node.ctime);
            } else if (key == u"inode") {
                field = inodeField;
                ok = optionalUnsigned(node.inode);
            } else {
                // For an unknown key `field` stays 0, so its repetition is not noticed, but its
                // value must still be well formed for the cursor to find the next key.
                ok = cursor.skipValue();
            }
            // A key given twice is left to the full parser's rules.
            if (!ok || (seen & field))
                return std::nullopt;
            seen |= field;
            if (cursor.take(u','))
                continue;
            if (cursor.take(u'}'))
                break;
            return std::nullopt;
        }
    }
    // Anything but white space after the closing brace makes the line unusual, even if the object
    // itself was read.
    cursor.skipSpace();
    if (!cursor.atEnd())
        return std::nullopt;

    // message_type wins whenever it holds a text, even an empty one; struct_type counts when
    // message_type is missing or null.
    const QStringView kind = hasMessageType ? messageType : hasStructType ? structType : QStringView();
    if (kind != u"node")
        return std::optional<ResticNode>();
    // Checked after the kind, so that other lines, which need neither key, are settled above
    // without the full parser.
    if (!(seen & pathField) || !(seen & typeField))
        return std::nullopt;

    node.path = path.toString();
    if (hasName && !name.isEmpty()) {
        // The name can share the path's storage only when it is exactly the path's end after a
        // slash. For "/home/user/a.txt" and "a.txt", 16 - 5 = 11 and the character at 10 is "/".
        // The test for > 0 comes first because a name as long as the path or longer would index
        // before its start.
        const qsizetype nameStart = node.path.size() - name.size();
        if (nameStart > 0 && node.path[nameStart - 1] == u'/' && QStringView(node.path).sliced(nameStart) == name)
            node.name = sharedSuffix(node.path, nameStart);
        else
            node.name = name.toString();
    } else {
        node.name = ResticNode::lastPathComponent(node.path);
    }
    // Done only for accepted nodes, so the texts of refused lines do not fill the shared lists.
    node.type = shared(type, m_types);
    if (hasPermissions)
        node.permissions = shared(permissions, m_permissions);
    return std::optional<ResticNode>(std::move(node));
}

} // namespace halvet
