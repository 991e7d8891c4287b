/*
 * Turns diagnostic-log records into entries of the activity log and maps the levels between the
 * two enums. An entry starts with its one message in both language forms; the overload that is
 * given two forms then replaces them. The texts of the levels are taken from DiagnosticLogRecord,
 * so both types share one spelling.
 */
#include "ActivityLogEntry.h"

#include "Persistence/WorkspaceValueCodec.h"

namespace halvet {

ActivityLogEntry::ActivityLogEntry(const QUuid &id, const QDateTime &timestamp, Level level, const QString &message)
    : m_id(id)
    , m_timestamp(timestamp)
    , m_level(level)
    , m_message(message)
    , m_messageZh(message)
    , m_messageEn(message)
{
}

ActivityLogEntry ActivityLogEntry::fromRecord(const DiagnosticLogRecord &record)
{
    return ActivityLogEntry(record.id, record.timestamp, fromRecordLevel(record.level), record.message);
}

ActivityLogEntry ActivityLogEntry::fromRecord(const DiagnosticLogRecord &record, const QString &zh, const QString &en)
{
    ActivityLogEntry entry = fromRecord(record);
    // m_message keeps the recorded form, which ActivityFeed::seed() compares to recognise a line
    // read back from the file.
    entry.m_messageZh = zh;
    entry.m_messageEn = en;
    return entry;
}

QString ActivityLogEntry::message(AppLanguage language) const
{
    return localized(language, m_messageZh, m_messageEn);
}

QString ActivityLogEntry::idText() const
{
    return WorkspaceValueCodec::uuidText(m_id);
}

QString ActivityLogEntry::rawValue(Level level)
{
    return DiagnosticLogRecord::rawValue(toRecordLevel(level));
}

std::optional<ActivityLogEntry::Level> ActivityLogEntry::levelFromRawValue(const QString &raw)
{
    // An unknown text gives nullopt and does not fall back to info as the enum conversions below
    // do.
    if (const std::optional<DiagnosticLogRecord::Level> level = DiagnosticLogRecord::levelFromRaw(raw))
        return fromRecordLevel(*level);
    return std::nullopt;
}

// The cases are mapped by name, so the result does not depend on the order of either enum.
DiagnosticLogRecord::Level ActivityLogEntry::toRecordLevel(Level level)
{
    switch (level) {
    case Level::info:
        return DiagnosticLogRecord::Level::info;
    case Level::success:
        return DiagnosticLogRecord::Level::success;
    case Level::warning:
        return DiagnosticLogRecord::Level::warning;
    case Level::error:
        return DiagnosticLogRecord::Level::error;
    }
    return DiagnosticLogRecord::Level::info;
}

ActivityLogEntry::Level ActivityLogEntry::fromRecordLevel(DiagnosticLogRecord::Level level)
{
    switch (level) {
    case DiagnosticLogRecord::Level::info:
        return Level::info;
    case DiagnosticLogRecord::Level::success:
        return Level::success;
    case DiagnosticLogRecord::Level::warning:
        return Level::warning;
    case DiagnosticLogRecord::Level::error:
        return Level::error;
    }
    // A value outside the four enumerators counts as info, the same fallback as in
    // toRecordLevel().
    return Level::info;
}

} // namespace halvet
