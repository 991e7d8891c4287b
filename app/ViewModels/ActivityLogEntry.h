#pragma once

#include "Services/DiagnosticLogRecord.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQmlIntegration/qqmlintegration.h>
#include <optional>

namespace halvet {

// One line of the activity log. Entries are made from diagnostic-log records only, so an entry
// and its record share identifier, time and (redacted) message.
class ActivityLogEntry
{
    Q_GADGET
    QML_VALUE_TYPE(activityLogEntry)
    Q_PROPERTY(QString id READ idText CONSTANT)
    Q_PROPERTY(QDateTime timestamp READ timestamp CONSTANT)
    // The level's raw value.
    Q_PROPERTY(QString level READ levelRawValue CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)

public:
    // The same four cases, in the same order, as DiagnosticLogRecord::Level.
    enum class Level { info, success, warning, error };
    Q_ENUM(Level)

    ActivityLogEntry() = default;
    ActivityLogEntry(const QUuid &id, const QDateTime &timestamp, Level level, const QString &message);
    // The entry of a diagnostic-log record.
    static ActivityLogEntry fromRecord(const DiagnosticLogRecord &record);

    const QUuid &id() const { return m_id; }
    QString idText() const;
    const QDateTime &timestamp() const { return m_timestamp; }
    Level level() const { return m_level; }
    QString levelRawValue() const { return rawValue(m_level); }
    const QString &message() const { return m_message; }

    // "info", "success", "warning", "error".
    static QString rawValue(Level level);
    // Exactly one of the raw values; nullopt for any other text.
    static std::optional<Level> levelFromRawValue(const QString &raw);
    static DiagnosticLogRecord::Level toRecordLevel(Level level);
    static Level fromRecordLevel(DiagnosticLogRecord::Level level);

    bool operator==(const ActivityLogEntry &) const = default;

private:
    QUuid m_id;
    QDateTime m_timestamp;
    Level m_level = Level::info;
    QString m_message;
};

} // namespace halvet
