/*
 * Translates the running backup's figures and destination statuses into the progress card's texts
 * and rows. The title, counter, bar and current file are computed when read, while the rows are
 * kept and handed to the row model only when they differ from the last ones. Both follow
 * progressInputsChanged; a theme change also rebuilds the rows, because they carry finished
 * colours. While a destination waits for the keyring, the title and the counter leave out their
 * figures.
 */
#include "PlanDetailProgressCardState.h"

#include "PlanDetailViewState.h"
#include "Services/WholePercent.h"
#include "Views/Components/LocationStatusPresentation.h"
#include "Views/Style/Theme.h"

#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace halvet {

PlanDetailProgressCardState::PlanDetailProgressCardState(PlanDetailViewState *page)
    : QObject(page)
    , m_page(page)
    , m_rowModel(new VariantRowsModel(QStringLiteral("id"), this))
{
    connect(page, &PlanDetailViewState::progressInputsChanged, this, &PlanDetailProgressCardState::changed);
    connect(page, &PlanDetailViewState::progressInputsChanged, this, &PlanDetailProgressCardState::refreshRows);
    connect(Theme::shared(), &Theme::colorsChanged, this, [this] {
        // Emptying the kept rows makes the comparison in refreshRows() fail, so that existing rows
        // reach the model again with the new palette. With no destinations both lists are empty
        // and nothing is emitted.
        m_rows.clear();
        refreshRows();
    });
}

QString PlanDetailProgressCardState::destinationProgressLabel(const DestinationProgressStatus &status,
                                                              AppLanguage language)
{
    using Kind = DestinationProgressStatus::State::Kind;
    switch (status.state.kind) {
    case Kind::queued:
        return localized(language, QStringLiteral("排队等待"), QStringLiteral("Queued"));
    case Kind::uploading:
        // This is the destination's own percentage; the title shows backupPercentDone from the
        // inputs instead.
        return WholePercent::text(status.percentDone);
    case Kind::done:
        return localized(language, QStringLiteral("✓ 已同步"), QStringLiteral("✓ Done"));
    case Kind::pruning:
        return localized(language, QStringLiteral("正在自动轮转…"), QStringLiteral("Auto-Pruning…"));
    case Kind::unmounted:
        return localized(language, QStringLiteral("磁盘未连接 · 跳过"), QStringLiteral("Disk Not Connected"));
    case Kind::credentialsIncomplete:
        return localized(language, QStringLiteral("待补填密钥 · 跳过"), QStringLiteral("Credentials Needed"));
    case Kind::failed:
        return localized(language, QStringLiteral("✕ 连接失败"), QStringLiteral("✕ Failed"));
    case Kind::stopped:
        return localized(language, QStringLiteral("已停止"), QStringLiteral("Stopped"));
    case Kind::waitingForKeyring:
        return localized(language, QStringLiteral("等待密钥环"), QStringLiteral("Waiting for Keyring"));
    }
    // The switch has no default, so a compiler with enum warnings on can point out a kind that
    // lacks a case. A value that matches none gets an empty label.
    return {};
}

StatusTint PlanDetailProgressCardState::destinationProgressTint(const DestinationProgressStatus::State &state)
{
    using Kind = DestinationProgressStatus::State::Kind;
    switch (state.kind) {
    case Kind::done:
        return StatusTint::green;
    case Kind::unmounted:
    case Kind::stopped:
    case Kind::waitingForKeyring:
        return StatusTint::secondary;
    // These kinds share the accent tint with a value that matches no case. They are listed instead
    // of covered by a default so that a new kind can still raise a compiler warning.
    case Kind::queued:
    case Kind::uploading:
    case Kind::pruning:
    case Kind::credentialsIncomplete:
    case Kind::failed:
        break;
    }
    return StatusTint::accent;
}

bool PlanDetailProgressCardState::waitsForKeyring() const
{
    const QList<DestinationProgressStatus> &rows = m_page->inputs().destinationStatuses;
    // One waiting destination is enough. An empty list gives false, so a run without statuses yet
    // shows the normal title with its percentage.
    return std::any_of(rows.cbegin(), rows.cend(), [](const DestinationProgressStatus &row) {
        return row.state.kind == DestinationProgressStatus::State::Kind::waitingForKeyring;
    });
}

QString PlanDetailProgressCardState::title() const
{
    // Before the run has its secrets nothing is encrypted yet: it says what it waits for.
    if (waitsForKeyring())
        return m_page->text("正在等待密钥环应答…", "Waiting for the keyring to answer…");
    return m_page->text("正在加密备份", "Encrypting & Uploading") + QStringLiteral(" · ")
        + WholePercent::text(m_page->inputs().backupPercentDone);
}

QString PlanDetailProgressCardState::fileCounterText() const
{
    const PlanDetailViewState::Inputs &inputs = m_page->inputs();
    if (waitsForKeyring())
        return QString();
    return QString::number(inputs.backupFilesDone) + QStringLiteral(" / ") + QString::number(inputs.backupTotalFiles)
        + QLatin1Char(' ') + m_page->text("文件", "files");
}

double PlanDetailProgressCardState::barValue() const
{
    const double fraction = m_page->inputs().backupPercentDone;
    // NaN needs its own check because std::clamp compares with less-than, which is false for NaN
    // on both sides, and would return it unchanged. Other values are limited to the bar's range:
    // 1.2 becomes 1.0 and -0.1 becomes 0.0.
    return std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
}

QString PlanDetailProgressCardState::currentFileText() const
{
    const QString &file = m_page->inputs().backupCurrentFile;
    return file.isEmpty() ? QString() : m_page->text("当前文件：", "File: ") + file;
}

// Builds the whole list from the inputs, then publishes it only if it changed.
void PlanDetailProgressCardState::refreshRows()
{
    const PlanDetailViewState::Inputs &inputs = m_page->inputs();
    QVariantList rows;
    const ThemePalette &palette = Theme::shared()->palette();
    for (const DestinationProgressStatus &status : inputs.destinationStatuses) {
        // A destination whose server does not answer says so once, as its status, with restic's
        // reason under it, or how long its server has been silent; the sentence that tells both is
        // the activity log's.
        const bool retrying = status.notice.kind == DestinationProgressStatus::Notice::Kind::serverRetrying;
        const bool silent = status.notice.kind == DestinationProgressStatus::Notice::Kind::serverSilent;
        const bool notAnswering = retrying || silent;
        const LocationStatusPresentation outage =
            LocationStatusPresentation::of(LocationConnectionStatus::serverNotAnswering(status.notice.detail), inputs.language);
        // An outage replaces the label and its colour but not the state itself. For example, an
        // uploading destination with a serverRetrying notice shows the outage text instead of its
        // percentage, with the notice's detail in monospaced type below; with a serverSilent
        // notice it shows the silent minutes there. Any other notice leaves the state's label in
        // place.
        rows.append(QVariantMap{
            {QStringLiteral("id"), status.idText()},
            {QStringLiteral("name"), status.name},
            {QStringLiteral("preset"), status.presetRawValue()},
            {QStringLiteral("label"), notAnswering ? outage.text : destinationProgressLabel(status, inputs.language)},
            {QStringLiteral("color"),
             statusColor(notAnswering ? outage.textTint : destinationProgressTint(status.state), palette)},
            {QStringLiteral("notice"),
             retrying ? status.notice.detail
             : silent ? DestinationProgressStatus::silenceText(status.notice.silentMinutes, inputs.language)
                      : DestinationProgressStatus::noticeText(status.notice, inputs.language)},
            {QStringLiteral("noticeMonospaced"), retrying},
            {QStringLiteral("noticeColor"), statusColor(StatusTint::orange, palette)},
        });
    }
    // The signal also comes for fields that no row shows, such as the current file, and several
    // times a second. Stopping here spares the model and the bindings that work.
    if (rows == m_rows)
        return;
    // The kept list is replaced before the signal, because rows() returns it to the bindings that
    // the signal wakes.
    m_rows = rows;
    m_rowModel->setRows(m_rows);
    emit rowsChanged();
}

} // namespace halvet
