/*
 * Turns the page's current location and running work into the texts, colors and flags of the
 * page's middle cards, and hands the cards' clicks to the page's actions. Nothing is cached here:
 * the getters read through m_page at each call, so they always show the page's present inputs. One
 * signal, changed, covers every property, so a new input makes the bindings read all of them
 * again. The commands change nothing here themselves; an effect shows once it comes back through
 * the page's inputs.
 */
#include "LocationDetailCardsState.h"

#include "LocationDetailViewState.h"
#include "Views/Style/StatusTint.h"
#include "Views/Style/Theme.h"

namespace halvet {

LocationDetailCardsState::LocationDetailCardsState(LocationDetailViewState *page)
    : QObject(page)
    , m_page(page)
{
    connect(page, &LocationDetailViewState::inputsChanged, this, &LocationDetailCardsState::changed);
    // checkStatusColor() takes its color from the theme's palette, so a recolored theme has to
    // announce a change too, though no input of the page differs.
    connect(Theme::shared(), &Theme::colorsChanged, this, &LocationDetailCardsState::changed);
}

bool LocationDetailCardsState::showsAutoMountRow() const
{
    return m_page->hasLocation() && m_page->location().isExternalVolume();
}

QString LocationDetailCardsState::autoMountTitle() const
{
    return m_page->text("接入移动硬盘时自动备份", "Auto-Backup on Drive Connect");
}

QString LocationDetailCardsState::autoMountSubtitle() const
{
    return m_page->text("检测到此移动硬盘挂载后静默补齐最新增量快照。",
                        "Automatically runs incremental backup on drive mount.");
}

bool LocationDetailCardsState::autoBackupOnMount() const
{
    // Without a location the page hands out its placeholder profile, so this and the other getters
    // can read location() without a check of their own.
    return m_page->location().autoBackupOnMount;
}

QString LocationDetailCardsState::storageTitle() const
{
    return m_page->text("去重与存储状态", "Storage & Dedup");
}

QString LocationDetailCardsState::snapshotText() const
{
    const std::optional<QString> &snapshot = m_page->location().lastSnapshotID;
    // An ID shorter than 8 characters is shown whole, as left() never reads past the end.
    return snapshot ? snapshot->left(8) : QStringLiteral("—");
}

QString LocationDetailCardsState::lastBackupText() const
{
    const std::optional<QDateTime> &lastBackup = m_page->location().lastBackupAt;
    if (!lastBackup)
        return m_page->text("尚未写入首次快照", "No snapshots yet");
    // The formatter is unset until the page is attached. The prefix then stands alone, since
    // calling an empty function would throw.
    const QString when = m_page->inputs().formatRelativeDate ? m_page->inputs().formatRelativeDate(*lastBackup) : QString();
    return m_page->text(QStringLiteral("最近备份：") + when, QStringLiteral("Last backup: ") + when);
}

QString LocationDetailCardsState::integrityTitle() const
{
    return m_page->text("数据完整性校验", "Integrity Check");
}

bool LocationDetailCardsState::isCheckingThisLocation() const
{
    const LocationDetailViewState::Inputs &inputs = m_page->inputs();
    // The flag alone is not enough, since the check may be running on another location; the ID
    // ties it to this page.
    return m_page->hasLocation() && inputs.isCheckingIntegrity && inputs.checkingRepositoryID == m_page->location().id;
}

QString LocationDetailCardsState::runningCheckText() const
{
    return m_page->text("正在执行 restic check 校验…", "Running restic check…");
}

QString LocationDetailCardsState::cancelCheckText() const
{
    return m_page->text("取消校验", "Cancel Check");
}

QString LocationDetailCardsState::checkStatusSummary() const
{
    const RepositoryProfile &location = m_page->location();
    // lastCheckHealthy counts only once a check has a date, so the undated case must be answered
    // before the verdict is formed.
    if (!location.lastCheckAt)
        return m_page->text("✓ 就绪 · 随时可校验", "✓ Ready to verify");
    const QString verdict = location.lastCheckHealthy ? m_page->text("✓ 校验通过", "✓ Verified Clean")
                                                      : m_page->text("✕ 检测到校验异常", "✕ Check Failed");
    const auto &format = m_page->inputs().formatRelativeDate;
    return verdict + QStringLiteral(" · ") + (format ? format(*location.lastCheckAt) : QString());
}

QColor LocationDetailCardsState::checkStatusColor() const
{
    return statusColor(m_page->location().lastCheckHealthy ? StatusTint::green : StatusTint::red,
                       Theme::shared()->palette());
}

QString LocationDetailCardsState::checkNowText() const
{
    return m_page->text("立即校验数据", "Check Now");
}

bool LocationDetailCardsState::canCheckNow() const
{
    // A busy check or prune on any location blocks this too, while a backup blocks it only when it
    // writes here; see isMaintenanceBusy().
    return m_page->hasLocation() && m_page->isAvailable() && !m_page->isMaintenanceBusy();
}

QString LocationDetailCardsState::checkNowBlockedReason() const
{
    // Stays silent when a prune is the reason the page would give. If a check runs as well, the
    // check is the reason given, and its text is shown.
    return m_page->isBusyWithPrune() ? QString() : m_page->maintenanceBusyReason();
}

QString LocationDetailCardsState::autoCheckText() const
{
    return m_page->location().autoCheckEnabled ? m_page->text("✓ 定期校验已开启", "✓ Auto Check On")
                                               : m_page->text("定期校验", "Auto Check");
}

QString LocationDetailCardsState::keyTitle() const
{
    return m_page->text("加密密钥与应急恢复文档", "Key & Recovery Kit");
}

QString LocationDetailCardsState::keyFingerprintText() const
{
    // A location without a stored fingerprint shows the word "keyring" in its place.
    return QStringLiteral("AES-256 · ") + m_page->location().keyFingerprint.value_or(QStringLiteral("keyring"));
}

QString LocationDetailCardsState::exportKitText() const
{
    return m_page->text("导出应急恢复文档…", "Export Recovery Kit…");
}

QString LocationDetailCardsState::linkedPlansTitle() const
{
    return m_page->text("关联的备份计划", "Linked Backup Plans");
}

QString LocationDetailCardsState::linkedPlansLine() const
{
    const QList<BackupPlan> plans = m_page->linkedPlans();
    if (plans.isEmpty())
        return m_page->text("当前未关联写入计划，仍可随时浏览快照与恢复数据",
                            "Unlinked; always ready for snapshot browse & restore");
    const QUuid id = m_page->location().id;
    const QString paused = QStringLiteral(" (") + m_page->text("已暂停同步", "Sync Paused") + QStringLiteral(")");
    QStringList entries;
    // A paused plan stays in the line and is marked. With "Home" active and "Work" paused here,
    // the English line reads "Home · Work (Sync Paused)".
    for (const BackupPlan &plan : plans)
        entries.append(plan.name + (plan.pausedDestinationIDs.contains(id) ? paused : QString()));
    return entries.join(QStringLiteral(" · "));
}

QString LocationDetailCardsState::browseSnapshotsText() const
{
    return m_page->text("浏览历史快照", "Browse Snapshots");
}

void LocationDetailCardsState::setAutoBackupOnMount(bool enabled)
{
    if (m_page->hasLocation() && m_page->actions().toggleAutoBackupOnMount)
        m_page->actions().toggleAutoBackupOnMount(m_page->location(), enabled);
}

void LocationDetailCardsState::checkNow()
{
    // The condition is tested again at the click, because work may have started since the button
    // was drawn. Nothing here waits for the task, so it is detached.
    if (canCheckNow() && m_page->actions().runIntegrityCheck)
        m_page->actions().runIntegrityCheck(m_page->location().id).detach();
}

void LocationDetailCardsState::cancelCheck()
{
    // Cancelling names no location, so this guard keeps the page from stopping a check that runs
    // on another one.
    if (isCheckingThisLocation() && m_page->actions().cancelIntegrityCheck)
        m_page->actions().cancelIntegrityCheck();
}

void LocationDetailCardsState::toggleAutoCheck()
{
    if (m_page->hasLocation() && m_page->actions().toggleAutoCheck)
        m_page->actions().toggleAutoCheck(m_page->location());
}

void LocationDetailCardsState::exportRecoveryKit()
{
    if (m_page->hasLocation() && m_page->actions().exportRecoveryKit)
        m_page->actions().exportRecoveryKit(m_page->location());
}

void LocationDetailCardsState::browseSnapshots()
{
    // Shares the page's own command, which does the checks for a location and a set action.
    m_page->browseAndRestore();
}

} // namespace halvet
