/*
 * Builds the texts of the maintenance card and guards its prune, unlock and remove actions,
 * reading the page's inputs anew on each call. A prune takes two steps: choosePrunePreset() runs a
 * dry run on a worker thread, its answer opens the confirmation through showPruneConfirmation(),
 * and confirmPrune() then starts the real prune. A removal first asks whether it may happen, then
 * opens its alert, then reads the keyring, whose answer can add a warning and the offer to export
 * the recovery kit. Answers that arrive late are matched against the location's id, because the
 * page may show another location by then.
 */
#include "LocationMaintenanceCardState.h"

#include "LocationDetailViewState.h"
#include "Engine/PlanSnapshotTag.h"
#include "Engine/ResticEngineError.h"
#include "Localization/LocalizedText.h"
#include "Security/SecretRedactor.h"
#include "ViewModels/ErrorDescription.h"
#include "ViewModels/LockHolderTexts.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

namespace halvet {

namespace {

// Asks whether the location may be removed and opens the confirmation when it may, unless the
// card is gone or shows another location by then.
AsyncTask<> checkRemoval(LocationDetailViewState::Actions actions, RepositoryProfile location,
                         std::function<void(bool)> confirm)
{
    // The parameters are taken by value so that the coroutine's frame holds its own copies:
    // remove() detaches the task and may return long before the answer comes.
    bool removable = false;
    try {
        removable = co_await actions.prepareRemoveStorageLocation(location);
    } catch (...) {
        // An exception counts as a refusal, so the alert stays closed and the error does not leave
        // the detached task.
        removable = false;
    }
    if (removable)
        confirm(true);
}

} // namespace

// The order binds the menu to its action: pruneOptions() lists its labels in this order and
// choosePrunePreset() takes an index into the same list, so index 1 is standard7d4w6m in both.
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
    // One signal serves the whole card, since what comes from the inputs is computed again at each
    // read. The page is the card's QObject parent, which is why m_page is used without a null
    // check.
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
    // hasLocation() is asked first because location() gives an empty profile when there is none.
    // An empty pruningRepositoryID compares unequal to an id, so a prune without a known location
    // is not shown as this one's.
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
    return m_page->isBusyWithPrune() ? m_page->maintenanceBusyReason() : QString();
}

QString LocationMaintenanceCardState::pruneWaitText() const
{
    const LocationDetailViewState::Inputs &inputs = m_page->inputs();
    // The wait belongs to the prune that runs, so only the card of the location being pruned shows
    // it; an unset pruningRepositoryID also gives no text.
    if (!inputs.pruneLockWait || !inputs.isApplyingRetentionPrune || inputs.pruningRepositoryID != m_page->location().id)
        return {};
    return LockHolderTexts::waitingText(inputs.pruneLockWait->holder, inputs.language);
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
    // Unlike canPrune(), this does not ask isMaintenanceBusy(): a running check, prune or backup
    // leaves the unlock available.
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

QString LocationMaintenanceCardState::pruneWorkingOutText() const
{
    return isWorkingOutPrune() ? m_page->text("正在计算此次清理会删除哪些快照…", "Working out which snapshots this prune removes…")
                               : QString();
}

QString LocationMaintenanceCardState::pruneConfirmationMessage() const
{
    // The pending preset is cleared when the confirmation closes, while the presented one stays,
    // so the message keeps its text after closePruneConfirmation().
    const std::optional<RetentionPreset> preset = m_pendingPrunePreset ? m_pendingPrunePreset : m_presentedPrunePreset;
    if (!preset)
        return {};
    const QString name = m_page->location().name;
    // What the prune reaches, once worked out, in a paragraph of its own.
    const QString reach = pruneReachText();
    // The reach is already in the page's language, so the same text can be appended to both
    // versions of the message: text() picks the version in that language.
    const QString below = reach.isEmpty() ? QString() : QStringLiteral("\n\n") + reach;
    return m_page->text(QStringLiteral("将对「") + name + QStringLiteral("」执行 ") + displayName(*preset, AppLanguage::zhHans)
                            + QStringLiteral(" 并运行 restic forget --prune 回收未引用数据块。") + below,
                        QStringLiteral("This runs restic forget --prune on '") + name + QStringLiteral("' with policy: ")
                            + displayName(*preset, AppLanguage::en) + QStringLiteral(".") + below);
}

// Gives the failure, nothing while there is no preview, or the counts. With 7 snapshots kept and 3
// removed, two of them marked by one plan on one computer and one unmarked, the English text says
// that it removes 3 of the 10 snapshots there, made by 1 plan on 1 computer (and 1 made outside
// any plan).
QString LocationMaintenanceCardState::pruneReachText() const
{
    if (!m_pruneReachFailure.isEmpty())
        return m_page->text(QStringLiteral("未能算出会删除哪些快照：") + m_pruneReachFailure,
                            QStringLiteral("What it removes could not be worked out: ") + m_pruneReachFailure);
    if (!m_pruneReach)
        return {};
    const qint64 removed = m_pruneReach->removed.size();
    const qint64 total = removed + m_pruneReach->kept.size();
    // A plan's own retention never reaches the snapshots no plan marked: this prune is where
    // they go, and the confirmation says how many the location holds.
    const auto outside = [](const QList<ResticSnapshot> &snapshots) {
        return std::count_if(snapshots.cbegin(), snapshots.cend(),
                             [](const ResticSnapshot &snapshot) { return !PlanSnapshotTag::marks(snapshot.tags); });
    };
    // Both lists are counted because the sentence speaks of what the location holds now, not of
    // what this prune removes: 4 unmarked snapshots kept and 1 removed give 5.
    const qint64 held = outside(m_pruneReach->kept) + outside(m_pruneReach->removed);
    // These sentences are left open here, and one of the two branches below must end them. The
    // English one starts with a space because it follows another sentence; the Chinese one needs
    // none.
    QString zhOutside = QStringLiteral("计划自己的保留策略只轮转它生成的快照");
    QString enOutside = QStringLiteral(" A plan's own retention thins only the snapshots it made");
    if (held > 0) {
        zhOutside += QStringLiteral("；此位置有 ") + QString::number(held)
            + QStringLiteral(" 份快照不属于任何计划，只有像这样的手动清理才会清理它们。");
        enOutside += QStringLiteral("; only a manual prune like this one reaches the ")
            + englishCount(held, QStringLiteral("snapshot"), QStringLiteral("snapshots"))
            + QStringLiteral(" here made outside any plan.");
    } else {
        zhOutside += QStringLiteral("。");
        enOutside += QStringLiteral(".");
    }
    // With nothing removed there are no plans or computers to count, so the breakdown below can
    // rely on at least one removed snapshot.
    if (removed == 0)
        return m_page->text(QStringLiteral("不会删除任何快照：此策略保留那里的全部快照。") + zhOutside,
                            QStringLiteral("Nothing is removed: the policy keeps every snapshot there.") + enOutside);

    // The removed snapshots by computer and by the plan that marked them; those no plan marked
    // were made outside the plans (by restic itself, or before plans marked theirs). The
    // computers counted are those of the plans' snapshots, when there are any: a computer whose
    // removed snapshots were all made outside a plan runs none of these plans.
    QSet<QString> computers;
    QSet<QString> planComputers;
    QSet<QString> marks;
    qint64 unmarked = 0;
    for (const ResticSnapshot &snapshot : m_pruneReach->removed) {
        // Snapshots without a hostname share the empty string, so together they count as one
        // computer.
        computers.insert(snapshot.hostname.value_or(QString()));
        const QStringList tags = snapshot.tags.value_or(QStringList());
        // A snapshot may carry several plan tags: each tag enters the set of plans, but the
        // snapshot is counted once as marked. Tags that are not plan tags are passed over, so a
        // snapshot with only such tags is unmarked.
        bool marked = false;
        for (const QString &tag : tags) {
            if (!PlanSnapshotTag::isPlanTag(tag))
                continue;
            marked = true;
            marks.insert(tag);
        }
        if (marked)
            planComputers.insert(snapshot.hostname.value_or(QString()));
        else
            ++unmarked;
    }
    // With plan snapshots from host a and an unmarked one from host b, the set shrinks from {a, b}
    // to {a}, and b's snapshot appears only in the count of those made outside any plan. Without
    // plan marks the full set stays.
    if (!marks.isEmpty())
        computers = planComputers;
    const QString hosts = QString::number(computers.size());
    const QString plans = QString::number(marks.size());
    // The two languages name the numbers in opposite order, total first in Chinese and removed
    // first in English, so the arg() calls are swapped on purpose.
    QString zh = QStringLiteral("将删除那里 %1 份快照中的 %2 份，").arg(total).arg(removed);
    QString en = QStringLiteral("It removes %1 of the %2 snapshots there, ").arg(removed).arg(total);
    // No plan tag at all means that every removed snapshot is unmarked, so one phrase covers them
    // and no separate count is needed.
    if (marks.isEmpty()) {
        zh += QStringLiteral("均不属于任何计划，来自 ") + hosts + QStringLiteral(" 台电脑。");
        en += QStringLiteral("made outside any plan on ") + englishCount(computers.size(), QStringLiteral("computer"), QStringLiteral("computers"))
            + QStringLiteral(".");
    } else {
        zh += QStringLiteral("由 ") + hosts + QStringLiteral(" 台电脑上的 ") + plans + QStringLiteral(" 个计划生成");
        en += QStringLiteral("made by ") + englishCount(marks.size(), QStringLiteral("plan"), QStringLiteral("plans"))
            + QStringLiteral(" on ") + englishCount(computers.size(), QStringLiteral("computer"), QStringLiteral("computers"));
        if (unmarked > 0) {
            zh += QStringLiteral("（另有 ") + QString::number(unmarked) + QStringLiteral(" 份不属于任何计划）");
            en += QStringLiteral(" (and ") + QString::number(unmarked) + QStringLiteral(" made outside any plan)");
        }
        zh += QStringLiteral("；各计划的快照都按此策略清理，而不按计划自己的策略。");
        en += QStringLiteral("; each plan's snapshots are thinned by this policy, not by the plan's own.");
    }

    return m_page->text(zh + zhOutside, en + enOutside);
}

QString LocationMaintenanceCardState::pruneConfirmationWarning() const
{
    // Losses can be named only from a dry run that succeeded; after a failure pruneReachText()
    // already says that the reach is unknown.
    if (!m_pruneReach || !m_pruneReachFailure.isEmpty())
        return {};
    // The plans of this workspace that keep all their snapshots and lose some all the same.
    QStringList zhKeepAll;
    QStringList enKeepAll;
    // All plans of the workspace are walked, not just linkedPlans(), so a plan that no longer
    // backs up here is still named when its old snapshots go. The mark made from the plan's id
    // ties it to its snapshots, so renaming the plan does not matter.
    for (const BackupPlan &plan : m_page->inputs().plans) {
        if (plan.retentionPreset != RetentionPreset::keepAll)
            continue;
        const QString mark = PlanSnapshotTag::of(plan.id);
        const qint64 lost = std::count_if(m_pruneReach->removed.cbegin(), m_pruneReach->removed.cend(),
                                          [&mark](const ResticSnapshot &snapshot) {
                                              return snapshot.tags.value_or(QStringList()).contains(mark);
                                          });
        if (lost == 0)
            continue;
        zhKeepAll << QStringLiteral("「") + plan.name + QStringLiteral("」（") + QString::number(lost) + QStringLiteral(" 份）");
        enKeepAll << QLatin1Char('\'') + plan.name + QStringLiteral("' (") + QString::number(lost) + QLatin1Char(')');
    }
    if (zhKeepAll.isEmpty())
        return {};
    return m_page->text(QStringLiteral("设为保留全部快照的计划也会失去快照：") + zhKeepAll.join(QStringLiteral("、")) + QStringLiteral("。"),
                        QStringLiteral("Plans set to keep all snapshots lose some: ") + enKeepAll.join(QStringLiteral(", "))
                            + QStringLiteral("."));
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

// The order of the cases matters. A sole location with linked plans takes those plans with it; no
// linked plans, even at a sole location, gives the plain text; what remains is a location whose
// plans are only unlinked from it. The key warning is added to whichever case applies, once
// readKeyring() has found a key.
QString LocationMaintenanceCardState::removeConfirmationMessage() const
{
    const QList<BackupPlan> plans = m_page->linkedPlans();
    QStringList names;
    for (const BackupPlan &plan : plans)
        names.append(plan.name);
    const QString zhNames = names.join(QStringLiteral("、"));
    const QString enNames = names.join(QStringLiteral(", "));
    QString zh;
    QString en;
    if (m_page->inputs().repositories.size() == 1 && !plans.isEmpty()) {
        zh = QStringLiteral("此操作将从本机移除该存储位置的配置及密钥环密钥；由于它是本机唯一的存储位置，关联计划（") + zhNames
            + QStringLiteral("）也会一并移除。远端或磁盘上的加密备份数据不会被删除，后续可凭主密钥重新导入。");
        en = QStringLiteral("This removes the local configuration and keyring credentials on this computer. Because it is "
                            "your only storage location, ")
            + (plans.size() == 1 ? QStringLiteral("the linked plan (") : QStringLiteral("the linked plans ("))
            + enNames + QStringLiteral(") will also be removed. Remote or disk encrypted backup data is NOT deleted.");
    } else if (plans.isEmpty()) {
        zh = QStringLiteral("此操作仅从本机移除该存储位置的配置及密钥环密钥，不会删除远端或磁盘上的加密备份数据，后续可随时凭主密钥重新导入。");
        en = QStringLiteral("This only removes the local configuration and keyring credentials on this computer. Remote "
                            "or disk encrypted backup data is NOT deleted.");
    } else {
        zh = QStringLiteral("此操作将从本机移除该存储位置的配置及密钥环密钥，并将其从以下多目标备份计划中解绑：") + zhNames
            + QStringLiteral("。远端或磁盘上的加密备份数据不会被删除，后续可凭主密钥重新导入。");
        en = QStringLiteral("This removes the local configuration and keyring credentials on this computer and unlinks it "
                            "from ")
            + (plans.size() == 1 ? QStringLiteral("backup plan: ") : QStringLiteral("backup plans: ")) + enNames
            + QStringLiteral(". Remote or disk encrypted backup data is NOT deleted.");
    }
    // The removal deletes the keyring's item: where it holds the master key, that is this
    // computer's only copy of it.
    if (m_keyringHoldsMasterKey) {
        zh += QStringLiteral("密钥环中存有本机唯一一份主密钥：若没有主密钥或其恢复文档，将无法打开这些备份。");
        en += QStringLiteral(" The keyring holds this computer's only copy of the master key: without the key or its "
                             "recovery kit, these backups cannot be opened.");
    }
    return m_page->text(zh, en);
}

QString LocationMaintenanceCardState::removeConfirmText() const
{
    return m_page->text("确认移除位置", "Remove Location");
}

QString LocationMaintenanceCardState::cancelText() const
{
    return m_page->text("取消", "Cancel");
}

QString LocationMaintenanceCardState::cancelPruneText() const
{
    return m_page->text("取消清理", "Cancel Prune");
}

void LocationMaintenanceCardState::cancelPrune()
{
    // One button serves both stages: the dry run is stopped by the card itself, the real prune
    // through the page's action. The test for this location keeps the button from stopping a prune
    // that runs elsewhere.
    if (isWorkingOutPrune())
        cancelWorkingOutPrune();
    else if (isPruningThisLocation() && m_page->actions().cancelRetentionPrune)
        m_page->actions().cancelRetentionPrune();
}

void LocationMaintenanceCardState::choosePrunePreset(int index)
{
    // The index comes from the view, so one out of range is ignored, and the state is asked again
    // because a check, prune or backup may have begun since the menu was drawn.
    if (index < 0 || index >= offeredPresets().size() || !canPrune() || !m_page->actions().retentionPreviewer)
        return;
    const RetentionPreset preset = offeredPresets().at(index);
    const QUuid locationID = m_page->location().id;
    const std::function<RetentionPreview(std::stop_token)> preview =
        m_page->actions().retentionPreviewer(locationID, preset);
    // Calling an empty std::function would throw on the worker thread. The test comes before the
    // earlier run is stopped, so a choice that cannot start leaves that run alone.
    if (!preview)
        return;
    // A stop source cannot be reset once stopped, so each run gets a new one. After a second
    // choice the first run's token reads as stopped and its answer is dropped, while the new token
    // is still open.
    m_workingOut.request_stop();
    m_workingOut = std::stop_source();
    m_workingOutPrunePreset = preset;
    emit changed();

    // The answer lands only while the card still works out this run for this location.
    const std::stop_token mine = m_workingOut.get_token();
    // The work runs on another thread, so it captures copies and does not read the card's fields
    // there. The card is reached through post(), guarded by a QPointer in case it is gone.
    const auto run = [card = QPointer<LocationMaintenanceCardState>(this), preview, preset, locationID,
                      mine](std::stop_token stopToken) {
        RetentionPreview found;
        QString failure;
        try {
            found = preview(stopToken);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            // A cancelled run posts nothing: cancelWorkingOutPrune() clears the preset itself, and
            // a later choice has already put its own in place.
            if (ResticEngineError::isCancellation(error))
                return;
            // The error text ends up in the confirmation on screen, so secret patterns are taken
            // out before it is handed over.
            failure = SecretRedactor::redactPatterns(describeError(error), {});
        }
        WorkerThreads::post(card, [found, failure, preset, locationID, mine](LocationMaintenanceCardState &self) {
            // The stop is tested again here because it may be requested after the dry run finished
            // but before this call runs, when no cancellation was thrown any more.
            if (mine.stop_requested() || self.m_page->location().id != locationID)
                return;
            self.showPruneConfirmation(preset, found, failure);
        });
    };
    m_workers->start(run, mine);
}

// A failed dry run opens the confirmation too, with the failure in place of the counts, so the
// user can still decide. All fields are set before the one signal, so readers never see a new
// preset beside an old reach.
void LocationMaintenanceCardState::showPruneConfirmation(RetentionPreset preset, const RetentionPreview &preview,
                                                         const QString &failure)
{
    m_workingOutPrunePreset.reset();
    m_pruneReach = failure.isEmpty() ? std::optional(preview) : std::nullopt;
    m_pruneReachFailure = failure;
    m_presentedPrunePreset = preset;
    // Written directly rather than through setPendingPrunePreset(), which stays silent when the
    // preset is unchanged although the reach may be new.
    m_pendingPrunePreset = preset;
    emit changed();
}

void LocationMaintenanceCardState::cancelWorkingOutPrune()
{
    // The stop goes out even when no preset is being worked out, which is harmless; the signal is
    // sent only if the card's state changes.
    m_workingOut.request_stop();
    if (!m_workingOutPrunePreset)
        return;
    m_workingOutPrunePreset.reset();
    emit changed();
}

void LocationMaintenanceCardState::confirmPrune()
{
    // The preset is taken before both fields are cleared. The fallback lets a confirm that arrives
    // after closePruneConfirmation() still find its preset, and clearing the presented one too
    // makes a second confirm do nothing.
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
    // A copy, because location() refers into the page's inputs, which may be replaced while the
    // removal is being checked.
    const RepositoryProfile location = m_page->location();
    const QPointer<LocationMaintenanceCardState> card(this);
    const auto confirm = [card, id = location.id](bool confirming) {
        if (!card || card->m_page->location().id != id)
            return;
        // The alert opens before the keyring is read, because the answer is dropped unless the
        // alert is open when it arrives.
        card->setConfirmingRemoveLocation(confirming);
        card->readKeyring(id);
    };
    checkRemoval(m_page->actions(), location, confirm).detach();
}

void LocationMaintenanceCardState::readKeyring(const QUuid &locationID)
{
    // The flag may still hold the answer of an earlier alert, perhaps for another location, so it
    // goes back to false until this read answers.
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
        // Missing secrets and a password made only of white space both count as no key, so neither
        // brings the warning or the export offer.
        const bool holdsKey = secrets && !secrets->repositoryPassword.trimmed().isEmpty();
        WorkerThreads::post(card, [holdsKey, locationID](LocationMaintenanceCardState &self) {
            // The answer is dropped when the alert was closed, when the page moved to another
            // location, or when it would change nothing; the last case spares a needless signal.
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
    // The copy keeps the id for the comparison below: events may still be handled while the save
    // panel is open, so the page can change its location meanwhile.
    const RepositoryProfile location = m_page->location();
    setConfirmingRemoveLocation(false);
    // The save panel is modal; the export runs on after it.
    m_page->actions().exportRecoveryKit(location);
    // The alert comes back only for the location it asked about. The keyring is not read again,
    // and since closing the alert leaves its answer in place, the reopened alert still shows the
    // warning and the export offer.
    if (m_page->hasLocation() && m_page->location().id == location.id)
        setConfirmingRemoveLocation(true);
}

void LocationMaintenanceCardState::confirmRemove()
{
    // The alert is closed before the removal starts, and the location is tested again because it
    // may have gone while the alert was open.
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
    // The keyring's answer is deliberately left as it is here: exportKitBeforeRemoval() closes and
    // reopens the alert through this setter, and readKeyring() resets the answer for each new
    // removal.
    m_isConfirmingRemoveLocation = confirming;
    emit changed();
}

} // namespace halvet
