/*
 * Turns the plan's schedule, guards and retention preset into title-and-value columns and opens
 * the plan editor on its policy tab. The columns are built anew on each read; policyInputsChanged,
 * which the page emits when the language or the plan changes, makes the bindings read them again.
 */
#include "PlanDetailPolicyStripState.h"

#include "Engine/RetentionPreset.h"
#include "Localization/HelpTopic.h"
#include "Persistence/PlanSchedule.h"
#include "PlanDetailViewState.h"

#include <QVariantMap>

namespace halvet {

PlanDetailPolicyStripState::PlanDetailPolicyStripState(PlanDetailViewState *page)
    : QObject(page)
    , m_page(page)
{
    connect(page, &PlanDetailViewState::policyInputsChanged, this, &PlanDetailPolicyStripState::changed);
}

QString PlanDetailPolicyStripState::guardSummaryText(const PlanSystemGuards &guards, AppLanguage language)
{
    // The order of the checks is the order of the labels: with the sleep and battery guards on,
    // the English text is "Sleep Guard · Battery Pause". A single label gets no separator.
    QStringList labels;
    if (guards.preventSleepDuringBackup)
        labels.append(localized(language, QStringLiteral("防休眠守护"), QStringLiteral("Sleep Guard")));
    if (guards.pauseOnPersonalHotspot)
        labels.append(localized(language, QStringLiteral("按流量计费的网络连接暂停"),
                                QStringLiteral("Metered Connection Pause")));
    if (guards.pauseOnLowBattery20)
        labels.append(localized(language, QStringLiteral("低电量暂停"), QStringLiteral("Battery Pause")));
    if (labels.isEmpty())
        return localized(language, QStringLiteral("标准守护"), QStringLiteral("Standard"));
    // No line of a wrapped summary starts with the separator: the space before it does not break.
    return labels.join(QChar(0x00A0) + QStringLiteral("· "));
}

QVariantList PlanDetailPolicyStripState::columns() const
{
    const BackupPlan &plan = m_page->plan();
    const AppLanguage language = m_page->inputs().language;
    // Gives each column the same keys, so the view can read helpTopic without checking that it
    // exists; only the retention column fills it.
    const auto column = [](const QString &title, const QString &helpTopic, const QString &value) {
        return QVariantMap{{QStringLiteral("title"), title},
                           {QStringLiteral("helpTopic"), helpTopic},
                           {QStringLiteral("value"), value}};
    };
    return {
        column(m_page->text("定时计划", "Schedule"), QString(),
               displayName(plan.schedule, language) + QStringLiteral(" · ")
                   + (plan.wakeCatchUp ? m_page->text("唤醒补跑", "Wake catch-up") : m_page->text("准点运行", "Exact"))),
        column(m_page->text("电源与网络保护", "System Guards"), QString(), guardSummaryText(plan.guards, language)),
        column(m_page->text("快照保留策略", "Retention Policy"), rawValue(HelpTopic::pruneSnapshots),
               displayName(plan.retentionPreset, language)),
    };
}

QString PlanDetailPolicyStripState::editText() const
{
    return m_page->text("修改", "Edit");
}

void PlanDetailPolicyStripState::edit()
{
    // The columns can be read without a plan, since plan() then returns a fallback, but the editor
    // is opened only for a plan that exists.
    if (m_page->hasPlan() && m_page->actions().openEditPlanEditor)
        m_page->actions().openEditPlanEditor(PlanEditorTab::policy);
}

} // namespace halvet
