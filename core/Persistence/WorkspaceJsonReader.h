#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace halvet {

// Reads the keys of one object of the workspace file. A key whose value is null counts as
// missing. Every failure is a WorkspaceFormatError naming the key's full path.
class WorkspaceJsonReader
{
public:
    // `path` is the object's own key path ("" for the document); `now` is what a missing
    // creation time reads as.
    WorkspaceJsonReader(QJsonObject object, QString path, QDateTime now);

    const QString &path() const { return m_path; }
    const QDateTime &now() const { return m_now; }
    // The full path of one key of this object.
    QString keyPath(const QString &key) const;
    // Present and not null.
    bool has(const QString &key) const;

    QString requiredString(const QString &key) const;
    std::optional<QString> optionalString(const QString &key) const;
    QUuid requiredUuid(const QString &key) const;
    std::optional<QUuid> optionalUuid(const QString &key) const;
    bool requiredBool(const QString &key) const;
    std::optional<bool> optionalBool(const QString &key) const;
    std::optional<qint64> optionalInteger(const QString &key) const;
    std::optional<QDateTime> optionalInstant(const QString &key) const;
    std::optional<QStringList> optionalStringList(const QString &key) const;
    std::optional<QList<QUuid>> optionalUuidList(const QString &key) const;
    // A raw-value enumeration; a text outside its table is invalid. `what` names it in the error.
    template <typename E>
    std::optional<E> optionalEnum(const QString &key, std::optional<E> (*fromRaw)(const QString &), const char *what) const
    {
        const std::optional<QString> raw = optionalString(key);
        if (!raw)
            return std::nullopt;
        const std::optional<E> value = fromRaw(*raw);
        if (!value)
            failInvalid(key, QStringLiteral("unknown %1 \"%2\"").arg(QLatin1String(what), *raw));
        return value;
    }
    QJsonObject requiredObject(const QString &key) const;
    std::optional<QJsonObject> optionalObject(const QString &key) const;
    std::optional<QJsonArray> optionalArray(const QString &key) const;

    // A reader for an object nested under `childPath`.
    WorkspaceJsonReader child(const QJsonObject &object, const QString &childPath) const;
    // A reader for each element of an array under `key`; every element must be an object.
    QList<WorkspaceJsonReader> objectElements(const QString &key) const;

private:
    QJsonValue value(const QString &key) const;
    void requirePresent(const QString &key) const;
    [[noreturn]] void failType(const QString &key, const char *expected) const;
    [[noreturn]] void failInvalid(const QString &key, const QString &detail) const;

    QJsonObject m_object;
    QString m_path;
    QDateTime m_now;
};

} // namespace halvet
