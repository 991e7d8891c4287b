#include "ActivityFeed.h"

#include "Platform/Clock.h"
#include "Services/DiagnosticLogStore.h"

#include <QSet>
#include <QUuid>

namespace halvet {

ActivityFeed::ActivityFeed(std::shared_ptr<DiagnosticLogStore> store, std::shared_ptr<const Clock> clock,
                           std::function<AppLanguage()> language, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_clock(std::move(clock))
    , m_language(std::move(language))
{
}

void ActivityFeed::appendLog(ActivityLogEntry::Level level, const QString &message)
{
    // The store redacts the message and makes it one line; the entry shows exactly that.
    const DiagnosticLogRecord record
        = m_store->appendAsync(ActivityLogEntry::toRecordLevel(level), message, m_clock->now(), {});
    prepend(ActivityLogEntry::fromRecord(record));
}

void ActivityFeed::appendLog(ActivityLogEntry::Level level, const QString &zh, const QString &en)
{
    // The file gets the chosen language's form; the entry keeps both, redacted as the record is.
    const DiagnosticLogRecord record = m_store->appendAsync(ActivityLogEntry::toRecordLevel(level),
                                                            localized(m_language(), zh, en), m_clock->now(), {});
    prepend(ActivityLogEntry::fromRecord(record, DiagnosticLogStore::sanitizedMessage(zh, {}),
                                         DiagnosticLogStore::sanitizedMessage(en, {})));
}

void ActivityFeed::seed(const QList<DiagnosticLogRecord> &records)
{
    if (records.isEmpty())
        return;
    QSet<QUuid> shown;
    for (const ActivityLogEntry &entry : std::as_const(m_activityLog))
        shown.insert(entry.id());
    for (const DiagnosticLogRecord &record : records) {
        if (m_activityLog.size() >= maximumLength)
            break;
        if (!shown.contains(record.id))
            m_activityLog.append(ActivityLogEntry::fromRecord(record));
    }
    emit activityLogChanged();
}

void ActivityFeed::prepend(const ActivityLogEntry &entry)
{
    m_activityLog.prepend(entry);
    if (m_activityLog.size() > maximumLength)
        m_activityLog.resize(maximumLength);
    emit activityLogChanged();
}

} // namespace halvet
