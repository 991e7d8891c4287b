/*
 * Derives the header's texts, colour and button state from the page's inputs whenever they are
 * read, and passes the header's clicks on to the page's actions. Nothing is cached here: a single
 * changed signal makes the bindings read the getters again. The button's label, symbol, blocked
 * reason and click handler all ask showsCancel(), so that what the button shows and what a click
 * does agree.
 */
#include "PlanDetailHeaderState.h"

#include "Persistence/PlanSchedule.h"
#include "PlanDetailViewState.h"
#include "Services/RelativeDateFormatter.h"
#include "Views/Style/StatusTint.h"
#include "Views/Style/Theme.h"

namespace halvet {

PlanDetailHeaderState::PlanDetailHeaderState(PlanDetailViewState *page)
    : QObject(page)
    , m_page(page)
{
    // The page also emits headerInputsChanged from its half-minute clock, which keeps the relative
    // date and the end of a global pause current though no input has changed.
    connect(page, &PlanDetailViewState::headerInputsChanged, this, &PlanDetailHeaderState::changed);
    connect(Theme::shared(), &Theme::colorsChanged, this, &PlanDetailHeaderState::changed);
}

QString PlanDetailHeaderState::name() const
{
    return m_page->plan().name;
}

QString PlanDetailHeaderState::scheduleStatusText() const
{
    return m_page->plan().isEnabled ? m_page->text("自动备份已开启", "Schedule Enabled")
                                    : m_page->text("自动备份已暂停", "Schedule Paused");
}

QColor PlanDetailHeaderState::scheduleStatusColor() const
{
    return statusColor(m_page->plan().isEnabled ? StatusTint::green : StatusTint::secondary, Theme::shared()->palette());
}

QString PlanDetailHeaderState::summaryText() const
{
    const BackupPlan &plan = m_page->plan();
    const PlanDetailViewState::Inputs &inputs = m_page->inputs();
    QString lastRun;
    // The missing date is handled first because both later branches dereference lastRunAt. A
    // formatter in the inputs then takes precedence over the default one.
    if (!plan.lastRunAt)
        lastRun = m_page->text("尚未运行", "Not yet run");
    else if (inputs.formatRelativeDate)
        lastRun = inputs.formatRelativeDate(*plan.lastRunAt);
    else
        lastRun = RelativeDateFormatter::format(*plan.lastRunAt, m_page->now(), resolved(inputs.language));
    QString summary = m_page->text("上次完成：", "Last run: ") + lastRun + QStringLiteral(" · ")
        + m_page->text("下次计划：", "Next: ") + nextRunLabel();
    if (plan.wakeCatchUp)
        summary += QStringLiteral(" · ") + m_page->text("休眠唤醒补跑", "Wake catch-up");
    return summary;
}

QString PlanDetailHeaderState::nextRunLabel() const
{
    const std::optional<QDateTime> &pausedUntil = m_page->inputs().schedulerPausedUntil;
    // A pause whose end has passed counts as none, so an old time left in the inputs does not hide
    // the schedule. The comparison is strict: a pause until 10:00 is over at 10:00.
    if (pausedUntil && *pausedUntil > m_page->now())
        return m_page->text("已全局暂停调度", "Globally paused");
    if (m_page->plan().isEnabled)
        return nextSummaryText(m_page->plan().schedule, m_page->inputs().language);
    return m_page->text("自动调度已暂停", "Schedule Paused");
}

QString PlanDetailHeaderState::editPlanText() const
{
    return m_page->text("编辑计划…", "Edit Plan…");
}

bool PlanDetailHeaderState::showsCancel() const
{
    return m_page->isRunningThisPlan();
}

QString PlanDetailHeaderState::backupButtonText() const
{
    return showsCancel() ? m_page->text("取消备份", "Cancel") : m_page->text("立即备份", "Back Up Now");
}

QString PlanDetailHeaderState::backupButtonSymbol() const
{
    return showsCancel() ? QStringLiteral("stop.fill") : QStringLiteral("play.fill");
}

bool PlanDetailHeaderState::canBackUpNow() const
{
    return m_page->hasPlan() && backUpBlockedReason().isEmpty();
}

QString PlanDetailHeaderState::backUpBlockedReason() const
{
    // Empty means "nothing to explain", not "may start": it is also the answer without a plan and
    // while Cancel shows. canBackUpNow() therefore checks for the plan itself, and it stays true
    // while this plan's own backup runs.
    if (!m_page->hasPlan() || showsCancel())
        return {};
    if (m_page->inputs().isBackingUp)
        return m_page->text("另一个计划正在备份", "Another plan is backing up");
    if (m_page->plan().sourcePaths.isEmpty())
        return m_page->text("请先添加要备份的文件夹", "Add a folder to back up first");
    return {};
}

void PlanDetailHeaderState::toggleSchedule()
{
    if (m_page->hasPlan() && m_page->actions().togglePlanEnabled)
        m_page->actions().togglePlanEnabled();
}

void PlanDetailHeaderState::editPlan()
{
    if (m_page->hasPlan() && m_page->actions().openEditPlanEditor)
        m_page->actions().openEditPlanEditor(PlanEditorTab::sources);
}

void PlanDetailHeaderState::triggerBackupButton()
{
    // Cancel must be tested first, because canBackUpNow() is also true while this plan runs; the
    // other order would ask for a second start instead of cancelling.
    if (showsCancel()) {
        if (m_page->actions().cancelActiveBackup)
            m_page->actions().cancelActiveBackup();
    } else if (canBackUpNow() && m_page->actions().startBackup) {
        m_page->actions().startBackup();
    }
}

} // namespace halvet
