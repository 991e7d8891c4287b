#include "BackupRunsModel.h"

namespace halvet {

namespace {

// The entries whose key is one of the keys.
template <typename V>
QHash<QUuid, V> onlyKeysOf(const QHash<QUuid, V> &map, const QSet<QUuid> &keys)
{
    QHash<QUuid, V> kept;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (keys.contains(it.key()))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

} // namespace

BackupRunsModel::BackupRunsModel(const WorkbenchContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

void BackupRunsModel::cancelActiveBackup()
{
    if (!m_activeBackupTask)
        return;
    m_activeBackupTask->cancel();
    setActiveBackupTask(nullptr);
}

void BackupRunsModel::dismissBackupWarning(const QUuid &planID)
{
    PartFields::assignEntry(*this, m_lastBackupWarningByPlanID, planID, std::optional<QString>(),
                            &Self::lastBackupWarningByPlanIDChanged);
}

void BackupRunsModel::forgetRemovedPlans(const QSet<QUuid> &planIDs)
{
    setLastBackupErrorByPlanID(onlyKeysOf(m_lastBackupErrorByPlanID, planIDs));
    setLastBackupWarningByPlanID(onlyKeysOf(m_lastBackupWarningByPlanID, planIDs));
}

void BackupRunsModel::clearErrorsOfPlans(const QSet<QUuid> &planIDs)
{
    QHash<QUuid, QString> errors = m_lastBackupErrorByPlanID;
    for (const QUuid &planID : planIDs)
        errors.remove(planID);
    setLastBackupErrorByPlanID(errors);
}

void BackupRunsModel::relocalizeWarnings(AppLanguage language)
{
    // A warning is replaced only while it is still one of its forms: whatever was shown since stays.
    QHash<QUuid, QString> shown = m_lastBackupWarningByPlanID;
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        const auto forms = m_backupWarningForms.constFind(it.key());
        if (forms == m_backupWarningForms.cend())
            continue;
        if (it.value() == forms->first || it.value() == forms->second)
            it.value() = localized(language, forms->first, forms->second);
    }
    setLastBackupWarningByPlanID(shown);
}

} // namespace halvet
