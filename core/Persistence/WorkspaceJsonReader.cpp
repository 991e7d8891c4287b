/*
 * Turns the keys of one JSON object into typed values, or throws an error that names the key's
 * full path. The required getters check presence first and then use the optional ones, which
 * return nullopt for a missing or null key but still throw for a value of the wrong type or form.
 * UUID and date texts go through WorkspaceValueCodec. For nested data, child() and
 * objectElements() make further readers, each with its own path and the same `now`.
 */
#include "WorkspaceJsonReader.h"

#include "WorkspaceFormatError.h"
#include "WorkspaceValueCodec.h"

#include <cmath>
#include <utility>

namespace halvet {

namespace {

// The index counts from zero: "plans" and 1 give "plans[1]".
QString elementPath(const QString &arrayPath, qsizetype index)
{
    return QStringLiteral("%1[%2]").arg(arrayPath).arg(index);
}

// The largest magnitude up to which a JSON number (a double) holds every integer exactly.
constexpr double exactIntegerLimit = 9007199254740992.0; // 2^53

} // namespace

WorkspaceJsonReader::WorkspaceJsonReader(QJsonObject object, QString path, QDateTime now)
    : m_object(std::move(object))
    , m_path(std::move(path))
    , m_now(std::move(now))
{
}

// A key of the document itself gets no leading dot: "plans" stays "plans", while "guards" under
// "plans[1]" becomes "plans[1].guards".
QString WorkspaceJsonReader::keyPath(const QString &key) const
{
    return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
}

bool WorkspaceJsonReader::has(const QString &key) const
{
    // A key that is not in the object comes back as undefined, a written null as null; both count
    // as absent.
    const QJsonValue found = value(key);
    return !found.isUndefined() && !found.isNull();
}

QJsonValue WorkspaceJsonReader::value(const QString &key) const
{
    return m_object.value(key);
}

void WorkspaceJsonReader::requirePresent(const QString &key) const
{
    if (!has(key))
        throw WorkspaceFormatError(WorkspaceFormatError::Kind::missingKey, keyPath(key), {});
}

void WorkspaceJsonReader::failType(const QString &key, const char *expected) const
{
    throw WorkspaceFormatError(WorkspaceFormatError::Kind::wrongType, keyPath(key),
                               QStringLiteral("expected %1").arg(QLatin1String(expected)));
}

void WorkspaceJsonReader::failInvalid(const QString &key, const QString &detail) const
{
    throw WorkspaceFormatError(WorkspaceFormatError::Kind::invalidValue, keyPath(key), detail);
}

QString WorkspaceJsonReader::requiredString(const QString &key) const
{
    // Throws for an absent key, so the optional read below always holds a value to dereference;
    // the other required getters rest on the same order.
    requirePresent(key);
    return *optionalString(key);
}

std::optional<QString> WorkspaceJsonReader::optionalString(const QString &key) const
{
    if (!has(key))
        return std::nullopt;
    const QJsonValue found = value(key);
    if (!found.isString())
        failType(key, "a string");
    // An empty text counts as present and is returned as it is.
    return found.toString();
}

QUuid WorkspaceJsonReader::requiredUuid(const QString &key) const
{
    requirePresent(key);
    return *optionalUuid(key);
}

std::optional<QUuid> WorkspaceJsonReader::optionalUuid(const QString &key) const
{
    // Absence and a non-string value are settled by optionalString(); what is left here is a text
    // that may not be a UUID, which fails rather than reading as absent.
    const std::optional<QString> text = optionalString(key);
    if (!text)
        return std::nullopt;
    const std::optional<QUuid> uuid = WorkspaceValueCodec::uuidFromText(*text);
    if (!uuid)
        failInvalid(key, QStringLiteral("\"%1\" is not a UUID").arg(*text));
    return uuid;
}

bool WorkspaceJsonReader::requiredBool(const QString &key) const
{
    requirePresent(key);
    return *optionalBool(key);
}

std::optional<bool> WorkspaceJsonReader::optionalBool(const QString &key) const
{
    if (!has(key))
        return std::nullopt;
    const QJsonValue found = value(key);
    if (!found.isBool())
        failType(key, "a boolean");
    return found.toBool();
}

std::optional<qint64> WorkspaceJsonReader::optionalInteger(const QString &key) const
{
    if (!has(key))
        return std::nullopt;
    const QJsonValue found = value(key);
    if (!found.isDouble())
        failType(key, "a number");
    const double number = found.toDouble();
    // 20.5 fails because trunc gives 20; 1e300 has no fraction but exceeds the limit, and casting
    // it to qint64 would be undefined. Both get the same message.
    if (number != std::trunc(number) || std::fabs(number) > exactIntegerLimit)
        failInvalid(key, QStringLiteral("%1 is not an integer").arg(number));
    return static_cast<qint64>(number);
}

std::optional<QDateTime> WorkspaceJsonReader::optionalInstant(const QString &key) const
{
    const std::optional<QString> text = optionalString(key);
    if (!text)
        return std::nullopt;
    // The result is already in UTC and whole seconds, so an offset written in the file is not
    // kept.
    const std::optional<QDateTime> instant = WorkspaceValueCodec::instantFromText(*text);
    if (!instant)
        failInvalid(key, QStringLiteral("\"%1\" is not an ISO 8601 date and time").arg(*text));
    return instant;
}

std::optional<QStringList> WorkspaceJsonReader::optionalStringList(const QString &key) const
{
    const std::optional<QJsonArray> array = optionalArray(key);
    if (!array)
        return std::nullopt;
    QStringList list;
    list.reserve(array->size());
    for (qsizetype index = 0; index < array->size(); ++index) {
        // One bad element fails the whole list, and the error names that element by its index, not
        // just the array.
        const QJsonValue element = array->at(index);
        if (!element.isString())
            throw WorkspaceFormatError(WorkspaceFormatError::Kind::wrongType, elementPath(keyPath(key), index),
                                       QStringLiteral("expected a string"));
        list.append(element.toString());
    }
    return list;
}

std::optional<QList<QUuid>> WorkspaceJsonReader::optionalUuidList(const QString &key) const
{
    // Reads the whole list as strings first, so a non-string at any position is reported before a
    // malformed UUID at an earlier one.
    const std::optional<QStringList> texts = optionalStringList(key);
    if (!texts)
        return std::nullopt;
    QList<QUuid> uuids;
    uuids.reserve(texts->size());
    for (qsizetype index = 0; index < texts->size(); ++index) {
        const std::optional<QUuid> uuid = WorkspaceValueCodec::uuidFromText(texts->at(index));
        if (!uuid)
            throw WorkspaceFormatError(WorkspaceFormatError::Kind::invalidValue, elementPath(keyPath(key), index),
                                       QStringLiteral("\"%1\" is not a UUID").arg(texts->at(index)));
        uuids.append(*uuid);
    }
    return uuids;
}

QJsonObject WorkspaceJsonReader::requiredObject(const QString &key) const
{
    requirePresent(key);
    return *optionalObject(key);
}

std::optional<QJsonObject> WorkspaceJsonReader::optionalObject(const QString &key) const
{
    if (!has(key))
        return std::nullopt;
    const QJsonValue found = value(key);
    if (!found.isObject())
        failType(key, "an object");
    return found.toObject();
}

std::optional<QJsonArray> WorkspaceJsonReader::optionalArray(const QString &key) const
{
    if (!has(key))
        return std::nullopt;
    const QJsonValue found = value(key);
    if (!found.isArray())
        failType(key, "an array");
    return found.toArray();
}

WorkspaceJsonReader WorkspaceJsonReader::child(const QJsonObject &object, const QString &childPath) const
{
    // childPath is taken as the full path and not joined to m_path, so a caller has to pass a
    // complete one, such as keyPath() gives.
    return WorkspaceJsonReader(object, childPath, m_now);
}

QList<WorkspaceJsonReader> WorkspaceJsonReader::objectElements(const QString &key) const
{
    QList<WorkspaceJsonReader> readers;
    const std::optional<QJsonArray> array = optionalArray(key);
    // An absent key and an empty array both give an empty list; a caller that must tell them apart
    // has to ask has().
    if (!array)
        return readers;
    readers.reserve(array->size());
    for (qsizetype index = 0; index < array->size(); ++index) {
        const QString path = elementPath(keyPath(key), index);
        const QJsonValue element = array->at(index);
        if (!element.isObject())
            throw WorkspaceFormatError(WorkspaceFormatError::Kind::wrongType, path, QStringLiteral("expected an object"));
        readers.append(child(element.toObject(), path));
    }
    return readers;
}

} // namespace halvet
