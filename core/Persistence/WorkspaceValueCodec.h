#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace halvet {

// The text forms of the workspace file's identifiers and instants.
class WorkspaceValueCodec
{
public:
    // 36 characters, upper case.
    static QString uuidText(const QUuid &uuid);
    // Five hyphen-separated groups of 8-4-4-4-12 hex digits in either case; nothing else.
    static std::optional<QUuid> uuidFromText(const QString &text);
    static QJsonArray uuidArray(const QList<QUuid> &uuids);

    // "2024-06-10T20:30:00Z": UTC, whole seconds (a fraction is dropped). nullopt for an
    // invalid instant or one outside the years 0001 to 9999.
    static std::optional<QString> instantText(const QDateTime &instant);
    // The written form; also accepts a fraction of a second (dropped, as writing drops it) and a
    // "+hh:mm"/"-hh:mm" offset in place of "Z". The result is in UTC, whole seconds, and can be
    // written again (nullopt when the offset moves it outside the years 0001 to 9999).
    static std::optional<QDateTime> instantFromText(const QString &text);
    // instantText(), or a WorkspaceFormatError naming `keyPath` for an instant that cannot be written.
    static QString encodeInstant(const QDateTime &instant, const QString &keyPath);
};

} // namespace halvet
