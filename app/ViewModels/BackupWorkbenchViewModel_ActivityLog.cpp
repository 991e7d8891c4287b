// The one way errors reach the user; the activity log lines go to ActivityFeed.
#include "BackupWorkbenchViewModel.h"
#include "BackupRunsModel.h"
#include "ActivityFeed.h"

#include "Coordinator/CoordinatorError.h"
#include "Engine/ResticEngineError.h"
#include "Security/SecretRedactor.h"
#include "Services/DiagnosticLogStore.h"

namespace halvet {

namespace {


} // namespace

void BackupWorkbenchViewModel::appendLog(ActivityLogEntry::Level level, const QString &message)
{
    m_activity->appendLog(level, message);
}

void BackupWorkbenchViewModel::appendLog(ActivityLogEntry::Level level, const QString &zh, const QString &en)
{
    m_activity->appendLog(level, zh, en);
}

void BackupWorkbenchViewModel::showError(const QString &zh, const QString &en)
{
    m_activeErrorForms = std::pair(zh, en);
    setActiveErrorMessage(text(zh, en));
}

void BackupWorkbenchViewModel::relocalizeShownTexts()
{
    // A text is replaced only while it is still one of the forms: whatever was shown since stays.
    const auto relocalized
        = [this](const std::pair<QString, QString> &forms, const QString &shown) -> std::optional<QString> {
        if (shown != forms.first && shown != forms.second)
            return std::nullopt;
        return text(forms.first, forms.second);
    };
    if (m_activeErrorForms && m_activeErrorMessage) {
        if (const std::optional<QString> message = relocalized(*m_activeErrorForms, *m_activeErrorMessage))
            setActiveErrorMessage(message);
    }
    const auto relocalizedAll = [&relocalized](QHash<QUuid, QString> shown,
                                               const QHash<QUuid, std::pair<QString, QString>> &formsByID) {
        for (auto it = shown.begin(); it != shown.end(); ++it) {
            const auto forms = formsByID.constFind(it.key());
            if (forms == formsByID.cend())
                continue;
            if (const std::optional<QString> text = relocalized(*forms, it.value()))
                it.value() = *text;
        }
        return shown;
    };
    setLastRetentionSummaryByRepoID(relocalizedAll(m_lastRetentionSummaryByRepoID, m_retentionSummaryForms));
    m_backups->relocalizeWarnings(m_settings->appLanguage());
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
        const QString zh = QStringLiteral("存储位置「") + name
            + QStringLiteral("」尚未补填完整访问密钥，请先补填保存后即可正常备份与访问。");
        const QString en = QStringLiteral("Storage location '") + name
            + QStringLiteral("' is missing required credentials. Complete them in Edit Connection to resume.");
        showError(zh, en);
        appendLog(ActivityLogEntry::Level::warning, zh, en);
        return;
    }

    const QString message = SecretRedactor::redactPatterns(describeError(error), {});
    setActiveErrorMessage(message);
    if (repositoryLocked) {
        // Only the failed operation knows its repository: whatever else runs at the same time
        // (a backup, a check of another location) may be working on a different one. A failure
        // that names no repository marks none, so no unlock is offered for a guess.
        setIsRepositoryLockedError(repositoryID.has_value());
        setLockedRepositoryID(repositoryID);
    }
    appendLog(ActivityLogEntry::Level::error, message);
}

void BackupWorkbenchViewModel::dismissError()
{
    setActiveErrorMessage(std::nullopt);
    setIsRepositoryLockedError(false);
}

void BackupWorkbenchViewModel::dismissSoleDestinationAlert()
{
    setIsShowingSoleDestinationAlert(false);
}

} // namespace halvet
