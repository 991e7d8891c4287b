#include "LocationMaintenanceCardState.h"

#include "LocationDetailViewState.h"
#include "Localization/LocalizedText.h"
#include "ViewModels/LockHolder.h"

#include <QPointer>

namespace halvet {

namespace {

// Asks whether the location may be removed and opens the confirmation when it may, unless the
// card is gone or shows another location by then.
AsyncTask<> checkRemoval(LocationDetailViewState::Actions actions, RepositoryProfile location,
                         std::function<void(bool)> confirm)
{
    bool removable = false;
    try {
        removable = co_await actions.prepareRemoveStorageLocation(location);
    } catch (...) {
        removable = false;
    }
    if (removable)
        confirm(true);
}

} // namespace

const QList<RetentionPreset> &LocationMaintenanceCardState::offeredPresets()
{
    static const QList<RetentionPreset> presets{RetentionPreset::compact3d2w1m, RetentionPreset::standard7d4w6m,
                                                RetentionPreset::deep14d8w12m3y};
    return presets;
}

LocationMaintenanceCardState::LocationMaintenanceCardState(LocationDetailViewState *page)
    : QObject(page)
    , m_page(page)
{
    connect(page, &LocationDetailViewState::inputsChanged, this, &LocationMaintenanceCardState::changed);
}

QString LocationMaintenanceCardState::title() const
{
    return m_page->text("仓库维护与旧快照清理", "Repository Maintenance & Prune");
}

QString LocationMaintenanceCardState::subtitle() const
{
    return m_page->text("手动按阶梯回收过期快照，或释放异常中断锁。", "Manually prune old snapshots or clear stale locks.");
}

bool LocationMaintenanceCardState::isPruningThisLocation() const
{
    const LocationDetailViewState::Inputs &inputs = m_page->inputs();
    return m_page->hasLocation() && inputs.isApplyingRetentionPrune
        && inputs.pruningRepositoryID == m_page->location().id;
}

QString LocationMaintenanceCardState::pruneMenuText() const
{
    return isPruningThisLocation() ? m_page->text("清理中…", "Pruning…") : m_page->text("手动清理快照…", "Prune Snapshots…");
}

QString LocationMaintenanceCardState::pruneBlockedReason() const
{
    return m_page->maintenanceBusyReason();
}

QString LocationMaintenanceCardState::pruneWaitText() const
{
    const LocationDetailViewState::Inputs &inputs = m_page->inputs();
    if (!inputs.pruneLockWait || !inputs.isApplyingRetentionPrune || inputs.pruningRepositoryID != m_page->location().id)
        return {};
    return LockHolder::waitingText(*inputs.pruneLockWait, inputs.language);
}

bool LocationMaintenanceCardState::canPrune() const
{
    return m_page->hasLocation() && m_page->isAvailable() && !m_page->isMaintenanceBusy();
}

QStringList LocationMaintenanceCardState::pruneOptions() const
{
    QStringList labels;
    for (RetentionPreset preset : offeredPresets())
        labels.append(displayName(preset, m_page->inputs().language));
    return labels;
}

QString LocationMaintenanceCardState::unlockText() const
{
    return m_page->text("清理陈旧锁", "Unlock");
}

bool LocationMaintenanceCardState::canUnlock() const
{
    return m_page->hasLocation() && m_page->isAvailable();
}

QString LocationMaintenanceCardState::removeText() const
{
    return m_page->text("移除位置…", "Remove…");
}

QString LocationMaintenanceCardState::retentionSummary() const
{
    return m_page->inputs().lastRetentionSummary.value_or(QString());
}

QString LocationMaintenanceCardState::pruneConfirmationTitle() const
{
    return m_page->text("确认执行快照保留清理？", "Confirm Retention Prune?");
}

QString LocationMaintenanceCardState::pruneConfirmationMessage() const
{
    const std::optional<RetentionPreset> preset = m_pendingPrunePreset ? m_pendingPrunePreset : m_presentedPrunePreset;
    if (!preset)
        return {};
    const QString name = m_page->location().name;
    return m_page->text(QStringLiteral("将对「") + name + QStringLiteral("」执行 ") + displayName(*preset, AppLanguage::zhHans)
                            + QStringLiteral(" 并运行 restic forget --prune 回收未引用数据块。"),
                        QStringLiteral("This runs restic forget --prune on '") + name + QStringLiteral("' with policy: ")
                            + displayName(*preset, AppLanguage::en) + QStringLiteral("."));
}

QString LocationMaintenanceCardState::pruneConfirmText() const
{
    return m_page->text("立即清理并回收空间", "Prune & Reclaim Space");
}

QString LocationMaintenanceCardState::removeConfirmationTitle() const
{
    const QString name = unbrokenName(m_page->location().name);
    return m_page->text(QStringLiteral("确认从本机移除「") + name + QStringLiteral("」？"),
                        QStringLiteral("Remove '") + name + QStringLiteral("' from This Computer?"));
}

QString LocationMaintenanceCardState::removeConfirmationMessage() const
{
    const QList<BackupPlan> plans = m_page->linkedPlans();
    QStringList names;
    for (const BackupPlan &plan : plans)
        names.append(plan.name);
    const QString zhNames = names.join(QStringLiteral("、"));
    const QString enNames = names.join(QStringLiteral(", "));
    if (m_page->inputs().repositories.size() == 1 && !plans.isEmpty())
        return m_page->text(
            QStringLiteral("此操作将从本机移除该存储位置的配置及密钥环密钥；由于它是本机唯一的存储位置，关联计划（") + zhNames
                + QStringLiteral("）也会一并移除。远端或磁盘上的加密备份数据不会被删除，后续可凭主密钥重新导入。"),
            QStringLiteral("This removes the local configuration and keyring credentials on this computer. Because it is "
                           "your only storage location, ")
                + (plans.size() == 1 ? QStringLiteral("the linked plan (") : QStringLiteral("the linked plans ("))
                + enNames + QStringLiteral(") will also be removed. Remote or disk encrypted backup data is NOT deleted."));
    if (plans.isEmpty())
        return m_page->text(
            "此操作仅从本机移除该存储位置的配置及密钥环密钥，不会删除远端或磁盘上的加密备份数据，后续可随时凭主密钥重新导入。",
            "This only removes the local configuration and keyring credentials on this computer. Remote or disk "
            "encrypted backup data is NOT deleted.");
    return m_page->text(
        QStringLiteral("此操作将从本机移除该存储位置的配置及密钥环密钥，并将其从以下多目标备份计划中解绑：") + zhNames
            + QStringLiteral("。远端或磁盘上的加密备份数据不会被删除，后续可凭主密钥重新导入。"),
        QStringLiteral("This removes the local configuration and keyring credentials on this computer and unlinks it from ")
            + (plans.size() == 1 ? QStringLiteral("backup plan: ") : QStringLiteral("backup plans: "))
            + enNames + QStringLiteral(". Remote or disk encrypted backup data is NOT deleted."));
}

QString LocationMaintenanceCardState::removeConfirmText() const
{
    return m_page->text("确认移除位置", "Remove Location");
}

QString LocationMaintenanceCardState::cancelText() const
{
    return m_page->text("取消", "Cancel");
}

void LocationMaintenanceCardState::choosePrunePreset(int index)
{
    if (index < 0 || index >= offeredPresets().size() || !canPrune())
        return;
    m_presentedPrunePreset = offeredPresets().at(index);
    setPendingPrunePreset(m_presentedPrunePreset);
}

void LocationMaintenanceCardState::confirmPrune()
{
    const std::optional<RetentionPreset> preset = m_pendingPrunePreset ? m_pendingPrunePreset : m_presentedPrunePreset;
    setPendingPrunePreset(std::nullopt);
    m_presentedPrunePreset.reset();
    if (preset && m_page->hasLocation() && m_page->actions().runManualRetentionPrune)
        m_page->actions().runManualRetentionPrune(m_page->location().id, *preset).detach();
}

void LocationMaintenanceCardState::closePruneConfirmation()
{
    setPendingPrunePreset(std::nullopt);
}

void LocationMaintenanceCardState::unlock()
{
    if (canUnlock() && m_page->actions().unlockRepository)
        m_page->actions().unlockRepository(m_page->location().id).detach();
}

void LocationMaintenanceCardState::remove()
{
    if (!m_page->hasLocation() || !m_page->actions().prepareRemoveStorageLocation)
        return;
    const RepositoryProfile location = m_page->location();
    const QPointer<LocationMaintenanceCardState> card(this);
    const auto confirm = [card, id = location.id](bool confirming) {
        if (!card || card->m_page->location().id != id)
            return;
        card->setConfirmingRemoveLocation(confirming);
        card->readKeyring(id);
    };
    checkRemoval(m_page->actions(), location, confirm).detach();
}

void LocationMaintenanceCardState::readKeyring(const QUuid &locationID)
{
    if (m_keyringHoldsMasterKey) {
        m_keyringHoldsMasterKey = false;
        emit changed();
    }
    if (!m_page->actions().storedSecretsReader)
        return;
    const std::function<StoredSecretsReading()> readStored = m_page->actions().storedSecretsReader(locationID);
    if (!readStored)
        return;
    // The alert shows at once; its offer comes with the answer, for the location it still asks
    // about.
    const auto read = [card = QPointer<LocationMaintenanceCardState>(this), readStored, locationID](std::stop_token) {
        const std::optional<RepositorySecrets> secrets = readStored().secrets;
        const bool holdsKey = secrets && !secrets->repositoryPassword.trimmed().isEmpty();
        WorkerThreads::post(card, [holdsKey, locationID](LocationMaintenanceCardState &self) {
            if (!self.m_isConfirmingRemoveLocation || self.m_page->location().id != locationID
                || self.m_keyringHoldsMasterKey == holdsKey)
                return;
            self.m_keyringHoldsMasterKey = holdsKey;
            emit self.changed();
        });
    };
    m_workers->start(read);
}

QString LocationMaintenanceCardState::removeExportKitText() const
{
    return m_keyringHoldsMasterKey ? m_page->text("导出应急恢复文档…", "Export Recovery Kit…") : QString();
}

void LocationMaintenanceCardState::exportKitBeforeRemoval()
{
    if (!m_page->hasLocation() || !m_page->actions().exportRecoveryKit)
        return;
    const RepositoryProfile location = m_page->location();
    setConfirmingRemoveLocation(false);
    // The save panel is modal; the export runs on after it.
    m_page->actions().exportRecoveryKit(location);
    if (m_page->hasLocation() && m_page->location().id == location.id)
        setConfirmingRemoveLocation(true);
}

void LocationMaintenanceCardState::confirmRemove()
{
    setConfirmingRemoveLocation(false);
    if (m_page->hasLocation() && m_page->actions().confirmRemoveStorageLocation)
        m_page->actions().confirmRemoveStorageLocation(m_page->location()).detach();
}

void LocationMaintenanceCardState::closeRemoveConfirmation()
{
    setConfirmingRemoveLocation(false);
}

void LocationMaintenanceCardState::setPendingPrunePreset(std::optional<RetentionPreset> preset)
{
    if (m_pendingPrunePreset == preset)
        return;
    m_pendingPrunePreset = preset;
    emit changed();
}

void LocationMaintenanceCardState::setConfirmingRemoveLocation(bool confirming)
{
    if (m_isConfirmingRemoveLocation == confirming)
        return;
    m_isConfirmingRemoveLocation = confirming;
    emit changed();
}

} // namespace halvet
