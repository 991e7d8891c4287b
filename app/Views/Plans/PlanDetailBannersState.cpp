/*
 * Turns the plan page's inputs into the notices shown on it and passes button clicks back as page
 * actions. Nothing is cached: the getters read m_page afresh, and one changed signal, forwarded
 * from the page, tells the views to read them again. Clicks go to the callbacks in
 * m_page->actions(), each tested for being set before it is called. The two unlock paths are
 * coroutines that keep their own copy of those callbacks, since they can outlast the page.
 */
#include "PlanDetailBannersState.h"

#include "ViewModels/InterruptedBackupNotice.h"

#include "PlanDetailViewState.h"
#include "Services/FullDiskAccessProbe.h"

namespace halvet {

// The page is both the QObject parent, which deletes this object, and the source of all the data.
// It must not be null, as the getters dereference it unchecked.
PlanDetailBannersState::PlanDetailBannersState(PlanDetailViewState *page)
    : QObject(page)
    , m_page(page)
{
    // All the properties share this one signal, so an input read by a getter here has to be
    // covered by bannerInputsChanged, or its banner goes stale.
    connect(page, &PlanDetailViewState::bannerInputsChanged, this, &PlanDetailBannersState::changed);
}

bool PlanDetailBannersState::showsProgressCard() const
{
    return m_page->isRunningThisPlan();
}

// Gives nothing while the page has no plan, even if the inputs still hold a decision. Title,
// detail, symbol and showsBackUpAnyway() all start from this.
std::optional<GuardDecision> PlanDetailBannersState::deferral() const
{
    return m_page->hasPlan() ? m_page->inputs().deferral : std::nullopt;
}

QString PlanDetailBannersState::deferralTitle() const
{
    const std::optional<GuardDecision> decision = deferral();
    if (!decision)
        return {};
    switch (decision->kind) {
    case GuardDecision::Kind::deferLowBattery:
        // The percentage is known only at run time, so finished strings go to localized() instead
        // of literals to text(). arg() replaces %1 and leaves the percent sign after it: 18 gives
        // "Battery at 18%".
        return localized(m_page->inputs().language,
                         QStringLiteral("已暂停自动备份：电池电量 %1% 且未接入电源").arg(decision->batteryPercentage),
                         QStringLiteral("Auto-Backup Paused: Battery at %1%").arg(decision->batteryPercentage));
    case GuardDecision::Kind::deferPersonalHotspot:
        return m_page->text("已暂停自动备份：当前连接为按流量计费的网络连接",
                            "Auto-Backup Paused: Metered Connection Detected");
    case GuardDecision::Kind::deferNetworkOffline:
        return m_page->text("已推迟自动备份：当前无可用网络连接", "Auto-Backup Deferred: Offline");
    case GuardDecision::Kind::deferKeyring:
        return m_page->text("自动备份正在等待密钥环", "Auto-Backup Waiting for the Keyring");
    case GuardDecision::Kind::deferIntegrityCheck:
        return m_page->text("自动备份正在等待完整性校验结束", "Auto-Backup Waiting for the Integrity Check");
    case GuardDecision::Kind::deferRetentionPrune:
        return m_page->text("自动备份正在等待快照清理结束", "Auto-Backup Waiting for the Prune");
    case GuardDecision::Kind::allow:
        break;
    }
    return {};
}

// Switches over the same kinds as deferralTitle() and deferralSymbol(); a kind added to one needs
// its case in the others, as an unlisted kind ends in the empty string.
QString PlanDetailBannersState::deferralDetail() const
{
    const std::optional<GuardDecision> decision = deferral();
    if (!decision)
        return {};
    switch (decision->kind) {
    case GuardDecision::Kind::deferLowBattery:
        return m_page->text("插上电源后将自动补跑本次备份计划。", "Connect power adapter to resume automatically.");
    case GuardDecision::Kind::deferPersonalHotspot:
        return m_page->text("为节省计费流量已推迟本次任务，网络不再按流量计费后将自动继续。",
                            "Deferred to save metered data; resumes once the connection is no longer metered.");
    case GuardDecision::Kind::deferNetworkOffline:
        return m_page->text("网络恢复后自动继续执行。", "Will resume automatically once online.");
    case GuardDecision::Kind::deferKeyring:
        return m_page->text("密钥环尚未应答，无法读取存储位置的密钥；密钥环应答后（例如解锁后）将自动开始。",
                            "The keyring has not answered, so the locations' secrets cannot be read yet; the backup "
                            "starts by itself once it answers (when it is unlocked, say).");
    // Both kinds name the location they wait for, so they share the lookup and the flag picks the
    // sentence. For a prune of a location called Home the text begins "A prune of 'Home' is
    // running".
    case GuardDecision::Kind::deferIntegrityCheck:
    case GuardDecision::Kind::deferRetentionPrune: {
        const bool check = decision->kind == GuardDecision::Kind::deferIntegrityCheck;
        // Looked up at each read, so a renamed location shows its current name; one no longer
        // among the repositories leaves the quotes empty.
        const QString name = maintenanceLocationName(*decision);
        return check ? localized(m_page->inputs().language,
                                 QStringLiteral("「%1」正在执行完整性校验，校验期间不能开始备份；校验结束后将自动开始。").arg(name),
                                 QStringLiteral("An integrity check of '%1' is running, and no backup starts during it; "
                                                "the backup starts by itself once it ends.")
                                     .arg(name))
                     : localized(m_page->inputs().language,
                                 QStringLiteral("「%1」正在执行快照清理，清理期间不能开始备份；清理结束后将自动开始。").arg(name),
                                 QStringLiteral("A prune of '%1' is running, and no backup starts during it; the backup "
                                                "starts by itself once it ends.")
                                     .arg(name));
    }
    case GuardDecision::Kind::allow:
        break;
    }
    return {};
}

QString PlanDetailBannersState::deferralSymbol() const
{
    const std::optional<GuardDecision> decision = deferral();
    if (!decision)
        return {};
    switch (decision->kind) {
    case GuardDecision::Kind::deferLowBattery:
        return QStringLiteral("battery.25");
    case GuardDecision::Kind::deferPersonalHotspot:
        return QStringLiteral("antenna.radiowaves.left.and.right");
    case GuardDecision::Kind::deferNetworkOffline:
        return QStringLiteral("wifi.slash");
    case GuardDecision::Kind::deferKeyring:
        return QStringLiteral("key.fill");
    case GuardDecision::Kind::deferIntegrityCheck:
    case GuardDecision::Kind::deferRetentionPrune:
        return QStringLiteral("checkmark.shield.fill");
    case GuardDecision::Kind::allow:
        break;
    }
    return {};
}

QString PlanDetailBannersState::backUpAnywayText() const
{
    return m_page->text("忽略限制，本次照常备份", "Back Up Anyway Now");
}

// The optional is tested before its kind is read, so no decision gives false. backUpAnyway() does
// not ask this again, so the view has to hide the button by it.
bool PlanDetailBannersState::showsBackUpAnyway() const
{
    const std::optional<GuardDecision> decision = deferral();
    return decision && decision->kind != GuardDecision::Kind::deferIntegrityCheck
        && decision->kind != GuardDecision::Kind::deferRetentionPrune;
}

QString PlanDetailBannersState::maintenanceLocationName(const GuardDecision &decision) const
{
    for (const RepositoryProfile &location : m_page->inputs().repositories) {
        if (location.id == decision.locationID)
            return location.name;
    }
    return {};
}

// The banner's condition and the paths it lists both come through here, so they follow the same
// rule.
QStringList PlanDetailBannersState::protectedSources() const
{
    return FullDiskAccessProbe::protectedSourcePaths(m_page->plan().sourcePaths, m_page->inputs().homeDirectory);
}

bool PlanDetailBannersState::showsFullDiskAccess() const
{
    const PlanDetailViewState::Inputs &inputs = m_page->inputs();
    // The plain flags come first, so the probe is asked only when there is a plan, access is
    // missing and the banner was not dismissed.
    return m_page->hasPlan() && !inputs.hasFullDiskAccess && !inputs.fullDiskAccessBannerDismissed
        && !protectedSources().isEmpty();
}

QString PlanDetailBannersState::fullDiskAccessTitle() const
{
    return m_page->text("建议授予文件访问权限", "File Access Recommended");
}

QString PlanDetailBannersState::fullDiskAccessDetail() const
{
    const QStringList paths = protectedSources();
    // The paths are appended with + and not through arg(), so a folder name that contains %1 stays
    // as it is. Each language has its own separator: paths A and B give "(A、B)" in Chinese and
    // "(A, B)" in English.
    return localized(m_page->inputs().language,
                     QStringLiteral("当前源目录包含受 Linux 隐私保护的路径（") + paths.join(QStringLiteral("、"))
                         + QStringLiteral("）。自动备份仍会照常执行，但未授权时上述受保护文件将被跳过。"),
                     QStringLiteral("Protected folders detected (") + paths.join(QStringLiteral(", "))
                         + QStringLiteral("). Auto-backup still runs, though Linux may skip unreadable files until file "
                                          "access is granted."));
}

QString PlanDetailBannersState::fullDiskAccessDismissText() const
{
    return m_page->text("暂不提醒", "Dismiss");
}

QString PlanDetailBannersState::fullDiskAccessGrantText() const
{
    return m_page->text("查看授权方法…", "Set Up File Access…");
}

// Tests that a message is present, not its length, and needs no plan, unlike the warning,
// interrupted and retention banners.
bool PlanDetailBannersState::showsError() const
{
    return m_page->inputs().activeErrorMessage.has_value();
}

// The title follows the lock flag alone, while recovery() also needs a stored location, so
// "Repository Locked" can stand without an unlock button.
QString PlanDetailBannersState::errorTitle() const
{
    return m_page->inputs().isRepositoryLockedError ? m_page->text("检测到仓库锁冲突", "Repository Locked")
                                                    : m_page->text("备份操作提示", "Operation Error");
}

QString PlanDetailBannersState::errorDetail() const
{
    return m_page->inputs().activeErrorMessage.value_or(QString());
}

// The lock is looked at before missing credentials and wins when both apply; if the locked
// repository is no longer stored, the credentials are still considered. The caller's ID is written
// only along with a recovery and stays untouched for none.
PlanDetailBannersState::Recovery PlanDetailBannersState::recovery(QUuid *locationID) const
{
    const PlanDetailViewState::Inputs &inputs = m_page->inputs();
    // Only the repository found locked is unlocked.
    if (inputs.isRepositoryLockedError && inputs.lockedRepositoryID) {
        if (const std::optional<RepositoryProfile> location = m_page->location(*inputs.lockedRepositoryID)) {
            if (locationID)
                *locationID = location->id;
            return Recovery::unlockAndRetry;
        }
    }
    if (inputs.missingCredentialsErrorRepoID) {
        if (const std::optional<RepositoryProfile> location = m_page->location(*inputs.missingCredentialsErrorRepoID)) {
            if (locationID)
                *locationID = location->id;
            return Recovery::completeCredentials;
        }
    }
    return Recovery::none;
}

// The label and the click in recover() both ask recovery(), so they cannot follow different rules.
// Only the kind matters here, hence no pointer for the ID.
QString PlanDetailBannersState::recoveryText() const
{
    switch (recovery()) {
    case Recovery::unlockAndRetry:
        return m_page->text("清理陈旧锁并重试", "Unlock & Retry");
    case Recovery::completeCredentials:
        return m_page->text("补填密钥…", "Complete Credentials…");
    case Recovery::none:
        break;
    }
    return {};
}

QString PlanDetailBannersState::dismissText() const
{
    return m_page->text("关闭", "Dismiss");
}

bool PlanDetailBannersState::showsWarning() const
{
    return m_page->hasPlan() && m_page->inputs().lastBackupWarning.has_value();
}

QString PlanDetailBannersState::warningTitle() const
{
    return m_page->text("上次备份已完成，部分受保护文件已跳过", "Last Backup Completed With Skipped Files");
}

QString PlanDetailBannersState::warningDetail() const
{
    return m_page->inputs().lastBackupWarning.value_or(QString());
}

QString PlanDetailBannersState::exportLogsText() const
{
    return m_page->text("导出脱敏日志…", "Export Logs…");
}

bool PlanDetailBannersState::showsInterrupted() const
{
    return m_page->hasPlan() && !m_page->inputs().interruptedLocations.isEmpty();
}

QString PlanDetailBannersState::interruptedTitle() const
{
    return InterruptedBackupNotice::title(m_page->inputs().language);
}

QString PlanDetailBannersState::interruptedDetail() const
{
    return InterruptedBackupNotice::detail(m_page->inputs().interruptedLocations, m_page->inputs().language);
}

bool PlanDetailBannersState::showsSkippedRetention() const
{
    return m_page->hasPlan() && !m_page->inputs().skippedRetentions.isEmpty();
}

QString PlanDetailBannersState::skippedRetentionTitle() const
{
    return m_page->text("上次备份后未执行自动轮转", "Auto-Prune Skipped After the Last Backup");
}

// The advice to unlock depends on the same lookup as the unlock button, so the text does not speak
// of a button that is absent.
QString PlanDetailBannersState::skippedRetentionDetail() const
{
    return skippedRetentionLockedLocation()
        ? m_page->text("若锁定仓库的程序已经结束，清理陈旧锁即可；下次备份时将照常自动轮转。",
                       "If the program that holds the lock has ended, Unlock removes its lock; the next backup then "
                       "prunes as usual.")
        : m_page->text("下次备份时将再次自动轮转。", "The next backup prunes again.");
}

// One line per skipped retention, in the order of the inputs: location Home with reason R gives
// "'Home': R". join() puts breaks between lines, so none follows the last.
QString PlanDetailBannersState::skippedRetentionCause() const
{
    const AppLanguage language = m_page->inputs().language;
    QStringList lines;
    for (const SkippedRetention &retention : m_page->inputs().skippedRetentions) {
        lines << localized(language, QStringLiteral("「") + retention.locationName + QStringLiteral("」：") + retention.reason,
                           QStringLiteral("'") + retention.locationName + QStringLiteral("': ") + retention.reason);
    }
    return lines.join(QLatin1Char('\n'));
}

// The first entry that is both marked as locked and still stored wins. With two locked locations,
// one click unlocks just the first of them.
std::optional<QUuid> PlanDetailBannersState::skippedRetentionLockedLocation() const
{
    for (const SkippedRetention &retention : m_page->inputs().skippedRetentions) {
        if (retention.repositoryLocked && m_page->location(retention.locationID))
            return retention.locationID;
    }
    return std::nullopt;
}

QString PlanDetailBannersState::skippedRetentionUnlockText() const
{
    return skippedRetentionLockedLocation() ? m_page->text("清理陈旧锁", "Unlock") : QString();
}

// startBackup takes no argument, so nothing about the deferral being set aside is handed over.
void PlanDetailBannersState::backUpAnyway()
{
    if (m_page->hasPlan() && m_page->actions().startBackup)
        m_page->actions().startBackup();
}

void PlanDetailBannersState::dismissFullDiskAccess()
{
    if (m_page->actions().dismissFullDiskAccessBanner)
        m_page->actions().dismissFullDiskAccessBanner();
}

void PlanDetailBannersState::openFullDiskAccessGuide()
{
    if (m_page->actions().openSheet)
        m_page->actions().openSheet(ActiveSheet::fdaGuide());
}

// The recovery is worked out again at the click, so if the error has gone by then the result is
// none and nothing happens. locationID is used only in the two cases for which recovery() has
// filled it.
void PlanDetailBannersState::recover()
{
    QUuid locationID;
    switch (recovery(&locationID)) {
    case Recovery::unlockAndRetry:
        unlockAndRetry(locationID).detach();
        break;
    case Recovery::completeCredentials:
        if (m_page->actions().openSheet)
            m_page->actions().openSheet(ActiveSheet::editLocation(locationID));
        break;
    case Recovery::none:
        break;
    }
}

// The ID comes by value because recover() may return, and its variable end, while the unlock still
// runs. After the co_await only locals are used, not m_page. Without an unlock callback no backup
// is started either.
AsyncTask<> PlanDetailBannersState::unlockAndRetry(QUuid locationID)
{
    if (!m_page->actions().unlockRepository)
        co_return;
    // The actions are copied: the page may be gone when the unlock ends, the backup still starts.
    const PlanDetailViewState::Actions actions = m_page->actions();
    bool unlocked = false;
    // A throw counts as a failed unlock, so the backup does not start against a repository that
    // may still be locked. Nobody awaits the detached task, so the exception has to end here.
    try {
        unlocked = co_await actions.unlockRepository(locationID);
    } catch (...) {
        unlocked = false;
    }
    if (unlocked && actions.startBackup)
        actions.startBackup();
}

// The location is looked up again at the click, so nothing happens if its entry has gone. Unlike
// recover(), no backup follows the unlock.
void PlanDetailBannersState::unlockForSkippedRetention()
{
    if (const std::optional<QUuid> locationID = skippedRetentionLockedLocation())
        unlockLocation(*locationID).detach();
}

AsyncTask<> PlanDetailBannersState::unlockLocation(QUuid locationID)
{
    if (!m_page->actions().unlockRepository)
        co_return;
    // The view model reports a failed unlock; a successful one takes the skipped retentions away.
    const PlanDetailViewState::Actions actions = m_page->actions();
    // The result is dropped because nothing depends on it here, and an exception is caught because
    // the task is detached.
    try {
        co_await actions.unlockRepository(locationID);
    } catch (...) {
    }
}

// Nothing is hidden here: showsSkippedRetention() turns false once the list in the page's inputs
// is empty. The other dismissals work alike, so without a callback the banner stays.
void PlanDetailBannersState::dismissSkippedRetention()
{
    if (m_page->actions().dismissSkippedRetentions)
        m_page->actions().dismissSkippedRetentions();
}

void PlanDetailBannersState::dismissError()
{
    if (m_page->actions().dismissError)
        m_page->actions().dismissError();
}

void PlanDetailBannersState::exportLogs()
{
    if (m_page->actions().openSheet)
        m_page->actions().openSheet(ActiveSheet::diagnosticLogs());
}

void PlanDetailBannersState::dismissInterrupted()
{
    if (m_page->actions().dismissInterruptedBackup)
        m_page->actions().dismissInterruptedBackup();
}

void PlanDetailBannersState::dismissWarning()
{
    if (m_page->actions().dismissWarning)
        m_page->actions().dismissWarning();
}

} // namespace halvet
