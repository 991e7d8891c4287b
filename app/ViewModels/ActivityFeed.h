#pragma once

#include "ActivityLogEntry.h"

#include "Localization/AppLanguage.h"
#include "Services/DiagnosticLogRecord.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace halvet {

class Clock;
class DiagnosticLogStore;

// The activity log: what the application did, newest first, at most 200 lines. Every line is
// also a record of the diagnostic log, written by the store in the background; a line written
// in both languages keeps both forms and shows in the language chosen at any time.
class ActivityFeed : public QObject
{
    Q_OBJECT

public:
    ActivityFeed(std::shared_ptr<DiagnosticLogStore> store, std::shared_ptr<const Clock> clock,
                 std::function<AppLanguage()> language, QObject *parent = nullptr);

    const QList<ActivityLogEntry> &activityLog() const { return m_activityLog; }

    // A line in one form for every language (restic's words, an error's description).
    void appendLog(ActivityLogEntry::Level level, const QString &message);
    // A line in both languages.
    void appendLog(ActivityLogEntry::Level level, const QString &zh, const QString &en);
    // Puts the records read back from the log file behind the lines logged meanwhile, up to the
    // log's length; a record already shown is not shown twice.
    void seed(const QList<DiagnosticLogRecord> &records);

    static constexpr qsizetype maximumLength = 200;

signals:
    void activityLogChanged();

private:
    void prepend(const ActivityLogEntry &entry);

    std::shared_ptr<DiagnosticLogStore> m_store;
    std::shared_ptr<const Clock> m_clock;
    std::function<AppLanguage()> m_language;
    QList<ActivityLogEntry> m_activityLog;
};

} // namespace halvet
