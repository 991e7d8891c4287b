#pragma once

#include "Localization/AppLanguage.h"
#include "Services/DiagnosticLogRecord.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace halvet {

// One line of the activity log. Entries are made from diagnostic-log records only, so an entry
// and its record share identifier, time and (redacted) message. A line the application wrote in
// both languages keeps both forms (redacted alike), so it can be shown in the language chosen
// later; the record holds the form of the language chosen when it was written. A line read back
// from the log file, or one in a single language (restic's words), has that one form.
class ActivityLogEntry
{
    Q_GADGET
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
    // The entry of a record written in one language of a line that has both forms.
    static ActivityLogEntry fromRecord(const DiagnosticLogRecord &record, const QString &zh, const QString &en);

    const QUuid &id() const { return m_id; }
    QString idText() const;
    const QDateTime &timestamp() const { return m_timestamp; }
    Level level() const { return m_level; }
    QString levelRawValue() const { return rawValue(m_level); }
    // The message as recorded.
    const QString &message() const { return m_message; }
    // The message in the given language.
    QString message(AppLanguage language) const;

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
    QString m_messageZh;
    QString m_messageEn;
};

} // namespace halvet
