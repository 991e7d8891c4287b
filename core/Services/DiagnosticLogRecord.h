#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace halvet {

// One entry of the diagnostic log: a redacted, single-line message with its time and level.
struct DiagnosticLogRecord
{
    enum class Level { info, success, warning, error };

    QUuid id;
    QDateTime timestamp;
    Level level = Level::info;
    QString message;

    bool isWarningOrError() const { return level == Level::warning || level == Level::error; }

    // "info", "success", "warning", "error".
    static QString rawValue(Level level);
    static std::optional<Level> levelFromRaw(const QString &raw);
    // The level's tag in the log file: "INFO", "OK", "WARN", "ERROR" (matched case-sensitively).
    static QString tag(Level level);
    static std::optional<Level> levelFromTag(const QString &tag);

    // The keyed form: "id", "timestamp" (ISO 8601, UTC, milliseconds), "level" (raw value),
    // "message". Reading needs all four; nullopt when one is missing or malformed.
    QJsonObject toJson() const;
    static std::optional<DiagnosticLogRecord> fromJson(const QJsonObject &object);

    bool operator==(const DiagnosticLogRecord &) const = default;
};

} // namespace halvet
