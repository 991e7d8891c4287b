/*
 * Converts log records to and from JSON, and levels to and from their two spellings. One table
 * serves all four level lookups, so both directions stay in step. Reading is strict: fromJson
 * returns a record only when all four fields are present and valid, and otherwise nothing rather
 * than a partly filled record.
 */
#include "DiagnosticLogRecord.h"

#include "DiagnosticLogStore.h"

#include <array>
#include <utility>

namespace halvet {

namespace {
struct LevelNames
{
    DiagnosticLogRecord::Level level;
    const char *raw;
    const char *tag;
};
// Each level needs a row here. Without one, toJson would write an empty level, which fromJson then
// rejects.
constexpr std::array<LevelNames, 4> levelNames{{
    {DiagnosticLogRecord::Level::info, "info", "INFO"},
    {DiagnosticLogRecord::Level::success, "success", "OK"},
    {DiagnosticLogRecord::Level::warning, "warning", "WARN"},
    {DiagnosticLogRecord::Level::error, "error", "ERROR"},
}};
} // namespace

QString DiagnosticLogRecord::rawValue(Level level)
{
    for (const LevelNames &names : levelNames) {
        if (names.level == level)
            return QString::fromLatin1(names.raw);
    }
    return {};
}

// The match is exact and case-sensitive: "warning" is found, while "WARN" and "Warning" give
// nullopt.
std::optional<DiagnosticLogRecord::Level> DiagnosticLogRecord::levelFromRaw(const QString &raw)
{
    for (const LevelNames &names : levelNames) {
        if (raw == QLatin1String(names.raw))
            return names.level;
    }
    return std::nullopt;
}

QString DiagnosticLogRecord::tag(Level level)
{
    for (const LevelNames &names : levelNames) {
        if (names.level == level)
            return QString::fromLatin1(names.tag);
    }
    return {};
}

std::optional<DiagnosticLogRecord::Level> DiagnosticLogRecord::levelFromTag(const QString &tag)
{
    for (const LevelNames &names : levelNames) {
        if (tag == QLatin1String(names.tag))
            return names.level;
    }
    return std::nullopt;
}

QJsonObject DiagnosticLogRecord::toJson() const
{
    // A null id is written like any other, but fromJson will refuse to read it back.
    return {{QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("timestamp"), DiagnosticLogStore::formatISO8601Static(timestamp)},
            {QStringLiteral("level"), rawValue(level)},
            {QStringLiteral("message"), message}};
}

std::optional<DiagnosticLogRecord> DiagnosticLogRecord::fromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue timestamp = object.value(QStringLiteral("timestamp"));
    const QJsonValue level = object.value(QStringLiteral("level"));
    const QJsonValue message = object.value(QStringLiteral("message"));
    // A missing key gives an undefined value, which is not a string, so it fails here too. An
    // empty message is accepted, and further keys are ignored.
    if (!id.isString() || !timestamp.isString() || !level.isString() || !message.isString())
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(id.toString());
    const std::optional<QDateTime> time = DiagnosticLogStore::parseISO8601Timestamp(timestamp.toString());
    const std::optional<Level> parsedLevel = levelFromRaw(level.toString());
    // QUuid::fromString reports malformed text as a null id, so this check covers both.
    if (uuid.isNull() || !time || !parsedLevel)
        return std::nullopt;
    return DiagnosticLogRecord{uuid, *time, *parsedLevel, message.toString()};
}

} // namespace halvet
