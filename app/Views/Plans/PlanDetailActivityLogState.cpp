/*
 * Turns the activity log into display rows for the plan page's log card. A signal from the page
 * refreshes the card's texts and rebuilds the rows, which are published only if they differ from
 * the last ones. No rows are built in the constructor, so the list stays empty until the page
 * first signals.
 */
#include "PlanDetailActivityLogState.h"

#include "PlanDetailViewState.h"
#include "Views/Style/StatusTint.h"
#include "Views/Style/Theme.h"

#include <QVariantMap>

namespace halvet {

namespace {

StatusTint levelTint(ActivityLogEntry::Level level)
{
    switch (level) {
    case ActivityLogEntry::Level::success:
        return StatusTint::green;
    case ActivityLogEntry::Level::warning:
        return StatusTint::orange;
    case ActivityLogEntry::Level::error:
        return StatusTint::red;
    // Info leaves the switch and takes the primary tint, as would a value outside the enum.
    case ActivityLogEntry::Level::info:
        break;
    }
    return StatusTint::primary;
}

} // namespace

PlanDetailActivityLogState::PlanDetailActivityLogState(PlanDetailViewState *page)
    : QObject(page)
    , m_page(page)
    , m_rowModel(new VariantRowsModel(QStringLiteral("id"), this))
{
    connect(page, &PlanDetailViewState::activityLogInputsChanged, this, &PlanDetailActivityLogState::changed);
    connect(page, &PlanDetailViewState::activityLogInputsChanged, this, &PlanDetailActivityLogState::refreshRows);
    connect(Theme::shared(), &Theme::colorsChanged, this, [this] {
        // Rows carry finished colours, so a new palette needs new rows. Forgetting the old ones
        // makes the comparison in refreshRows fail unless the log is empty.
        m_rows.clear();
        refreshRows();
    });
}

QString PlanDetailActivityLogState::timeText(const QDateTime &timestamp, AppLanguage language)
{
    return locale(language).toString(timestamp.toLocalTime().time(), QLocale::ShortFormat);
}

QString PlanDetailActivityLogState::title() const
{
    return m_page->text("最近运行与错误日志（自动脱敏）", "Recent Activity & Error Logs (Redacted)");
}

QString PlanDetailActivityLogState::countText() const
{
    // Counts the whole log, not the rows shown: 25 entries give "25" above ten rows.
    return QString::number(m_page->inputs().activityLog.size());
}

QString PlanDetailActivityLogState::exportText() const
{
    return m_page->text("导出脱敏日志…", "Export Logs…");
}

QString PlanDetailActivityLogState::emptyText() const
{
    return m_page->text("本次运行暂无日志记录。", "No activity recorded in this session.");
}

void PlanDetailActivityLogState::setExpanded(bool expanded)
{
    if (m_isExpanded == expanded)
        return;
    m_isExpanded = expanded;
    emit changed();
}

QString PlanDetailActivityLogState::chevronSymbol() const
{
    return m_isExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}

void PlanDetailActivityLogState::exportLogs()
{
    // Without an openSheet callback the button does nothing.
    if (m_page->actions().openSheet)
        m_page->actions().openSheet(ActiveSheet::diagnosticLogs());
}

void PlanDetailActivityLogState::refreshRows()
{
    const PlanDetailViewState::Inputs &inputs = m_page->inputs();
    QVariantList rows;
    // Takes the front of the log, so the log must be ordered newest first. With three entries, mid
    // returns just those three.
    for (const ActivityLogEntry &entry : inputs.activityLog.mid(0, shownEntries)) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), entry.idText()},
            {QStringLiteral("time"), timeText(entry.timestamp(), inputs.language)},
            {QStringLiteral("message"), entry.message(inputs.language)},
            {QStringLiteral("color"), statusColor(levelTint(entry.level()), Theme::shared()->palette())},
        });
    }
    // Equal rows end here, so the row model is left alone and no signal goes out.
    if (rows == m_rows)
        return;
    m_rows = rows;
    m_rowModel->setRows(m_rows);
    emit rowsChanged();
}

} // namespace halvet
