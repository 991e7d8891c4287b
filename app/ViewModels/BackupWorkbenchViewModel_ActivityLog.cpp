// The activity log and the one way errors reach the user.
#include "BackupWorkbenchViewModel.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/ResticEngineError.h"
#include "Security/SecretRedactor.h"
#include "Services/DiagnosticLogStore.h"

namespace halvet {

namespace {

constexpr qsizetype kActivityLogLimit = 200;

} // namespace

void BackupWorkbenchViewModel::appendLog(ActivityLogEntry::Level level, const QString &message)
{
    // The store redacts the message and makes it one line; the entry shows exactly that.
    const DiagnosticLogRecord record = m_diagnosticLogStore->appendAsync(ActivityLogEntry::toRecordLevel(level),
                                                                         message, now(), {});
    QList<ActivityLogEntry> log = m_activityLog;
    log.prepend(ActivityLogEntry(record.id, record.timestamp, level, record.message));
    if (log.size() > kActivityLogLimit)
        log.resize(kActivityLogLimit);
    setActivityLog(log);
}

void BackupWorkbenchViewModel::reportError(const std::exception_ptr &error, const std::optional<QUuid> &repositoryID)
{
    std::optional<CoordinatorError> missingCredentials;
    bool repositoryLocked = false;
    try {
        std::rethrow_exception(error);
    } catch (const CoordinatorError &coordinatorError) {
        if (coordinatorError.kind() == CoordinatorError::Kind::credentialsIncomplete)
            missingCredentials = coordinatorError;
    } catch (const ResticEngineError &engineError) {
        repositoryLocked = engineError.kind() == ResticEngineError::Kind::repositoryLocked;
    } catch (...) {
    }

    if (missingCredentials) {
        const QUuid locationID = missingCredentials->repositoryID();
        const QString name = missingCredentials->repositoryName();
        assignEntry(m_credentialCompletenessByRepoID, locationID, std::optional<bool>(false),
                    &Self::credentialCompletenessByRepoIDChanged);
        setMissingCredentialsErrorRepoID(locationID);
        const QString message = text(
            QStringLiteral("存储位置「") + name
                + QStringLiteral("」尚未补填完整访问密钥，请先补填保存后即可正常备份与访问。"),
            QStringLiteral("Storage location '") + name
                + QStringLiteral("' is missing required credentials. Complete them in Edit Connection to resume."));
        setActiveErrorMessage(message);
        appendLog(ActivityLogEntry::Level::warning, message);
        return;
    }

    const QString message = SecretRedactor::redactPatterns(describeError(error), {});
    setActiveErrorMessage(message);
    if (repositoryLocked) {
        // Only the failed operation knows its repository: whatever else runs at the same time
        // (a backup, a check of another location) may be working on a different one.
        setIsRepositoryLockedError(true);
        setLockedRepositoryID(repositoryID);
    }
    appendLog(ActivityLogEntry::Level::error, message);
}

} // namespace halvet
