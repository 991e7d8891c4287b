/*
 * Presents the sheet's draft as the titles, labels, indices and switch values of the schedule and
 * policy tab, and turns picks on that tab back into draft edits. This object keeps no copy of the
 * data: getters read the sheet's inputs, draft and snapshot counts when called. Setters go through
 * the sheet's editDraft, so an accepted change comes back as the sheet's draftChanged and leaves
 * here as changed, which makes the bindings read again.
 */
#include "PlanEditorPolicyTabState.h"

#include "PlanEditorSheetState.h"
#include "Engine/RetentionPreset.h"
#include "Localization/HelpTopic.h"
#include "Persistence/PlanSchedule.h"

#include <QVariantMap>
#include <algorithm>

namespace halvet {

// The sheet is both the parent, which deletes this object, and the source of its data. It must not
// be null, as the getters dereference it unchecked.
PlanEditorPolicyTabState::PlanEditorPolicyTabState(PlanEditorSheetState *sheet)
    : QObject(sheet)
    , m_sheet(sheet)
{
    // One signal serves three sources: the inputs carry the language and the location names, the
    // draft carries the picks, and the counts arrive later for the retention note.
    connect(sheet, &PlanEditorSheetState::inputsChanged, this, &PlanEditorPolicyTabState::changed);
    connect(sheet, &PlanEditorSheetState::draftChanged, this, &PlanEditorPolicyTabState::changed);
    connect(sheet, &PlanEditorSheetState::snapshotsOutsidePlansChanged, this, &PlanEditorPolicyTabState::changed);
}

QString PlanEditorPolicyTabState::scheduleTitle() const
{
    return m_sheet->text("定时备份频率", "Schedule Frequency");
}

QStringList PlanEditorPolicyTabState::scheduleLabels() const
{
    QStringList labels;
    // Labels follow the order of allPlanSchedules(), the list that scheduleIndex and
    // setScheduleIndex also use. An index from the picker means the right schedule only while all
    // three share that order.
    for (PlanSchedule schedule : allPlanSchedules())
        labels.append(displayName(schedule, m_sheet->inputs().language));
    return labels;
}

int PlanEditorPolicyTabState::scheduleIndex() const
{
    // A schedule missing from the list gives -1, which setScheduleIndex ignores if it is written
    // back.
    return int(allPlanSchedules().indexOf(m_sheet->draft().schedule));
}

void PlanEditorPolicyTabState::setScheduleIndex(int index)
{
    const QList<PlanSchedule> schedules = allPlanSchedules();
    if (index >= 0 && index < schedules.size())
        m_sheet->editDraft([&](PlanDraft &draft) { draft.schedule = schedules.at(index); });
}

QString PlanEditorPolicyTabState::retentionTitle() const
{
    return m_sheet->text("快照保留策略", "Retention Policy");
}

QString PlanEditorPolicyTabState::retentionHelpTopic() const
{
    return rawValue(HelpTopic::pruneSnapshots);
}

// Builds the Chinese and the English note side by side and lets the sheet pick one at the end. A
// location with a known count of 3 adds one sentence with its name and that number; a count of 0
// adds none.
QString PlanEditorPolicyTabState::retentionNote() const
{
    QString zh = QStringLiteral("计划只轮转它自己生成的快照。");
    QString en = QStringLiteral("A plan thins only the snapshots it made.");
    // The destinations in the draft's order, each once its count is known; one it could not
    // count says nothing.
    for (const QUuid &locationID : m_sheet->draft().destinationIDs) {
        const std::optional<qint64> count = m_sheet->snapshotsOutsidePlans(locationID);
        const auto location = std::find_if(m_sheet->inputs().repositories.cbegin(), m_sheet->inputs().repositories.cend(),
                                           [&](const RepositoryProfile &record) { return record.id == locationID; });
        // The order of the tests matters: the count is dereferenced only once it is known to
        // exist. The last test covers a destination still in the draft whose location has left the
        // workspace, where location->name would read past the list.
        if (!count || *count == 0 || location == m_sheet->inputs().repositories.cend())
            continue;
        zh += QStringLiteral("「") + location->name + QStringLiteral("」另有 ") + QString::number(*count)
            + QStringLiteral(" 份快照不属于任何计划，只有该位置页面的「手动清理快照…」会清理它们。");
        en += QStringLiteral(" '") + location->name + QStringLiteral("' also holds ")
            + englishCount(*count, QStringLiteral("snapshot"), QStringLiteral("snapshots"))
            + QStringLiteral(" made outside any plan, which only Prune Snapshots… on its page reaches.");
    }
    return m_sheet->text(zh, en);
}

QStringList PlanEditorPolicyTabState::retentionLabels() const
{
    QStringList labels;
    for (RetentionPreset preset : allRetentionPresets())
        labels.append(displayName(preset, m_sheet->inputs().language));
    return labels;
}

int PlanEditorPolicyTabState::retentionIndex() const
{
    return int(allRetentionPresets().indexOf(m_sheet->draft().retentionPreset));
}

void PlanEditorPolicyTabState::setRetentionIndex(int index)
{
    const QList<RetentionPreset> presets = allRetentionPresets();
    // An index outside the list, such as -1 for no selection, leaves the draft as it is.
    if (index >= 0 && index < presets.size())
        m_sheet->editDraft([&](PlanDraft &draft) { draft.retentionPreset = presets.at(index); });
}

QVariantList PlanEditorPolicyTabState::guardRows() const
{
    const auto row = [this](const char *zhTitle, const char *enTitle, const char *zhSubtitle, const char *enSubtitle) {
        return QVariantMap{{QStringLiteral("title"), m_sheet->text(zhTitle, enTitle)},
                           {QStringLiteral("subtitle"), m_sheet->text(zhSubtitle, enSubtitle)}};
    };
    // The position of a row is its identity: guardValues lists the switches in this order and
    // setGuard switches on the same numbers, 0 to 3. A row added or moved here must be added or
    // moved in both.
    return {
        row("错过计划时休眠唤醒自动补跑", "Catch up missed backups on wake",
            "合盖错过的定时备份将在开盖唤醒后自动检查并补齐",
            "Runs overdue schedules automatically after the computer wakes from sleep"),
        row("备份进行时阻止电脑自动休眠", "Prevent system sleep during backup",
            "写入数据期间保持唤醒以防连接中断（结束后立即恢复系统休眠策略）",
            "Holds a temporary sleep inhibitor while uploading and releases right after"),
        row("检测到按流量计费的网络连接时自动暂停", "Pause automatically on metered connection",
            "节省计费流量，网络不再按流量计费后自动继续执行",
            "Defers scheduled uploads until the connection is no longer metered"),
        row("电池电量低于 20% 时自动暂停", "Pause when battery below 20%",
            "未插电且低电量时推迟定时备份，接入电源后自动恢复",
            "Preserves battery on unplugged computers below 20% until AC power connects"),
    };
}

QVariantList PlanEditorPolicyTabState::guardValues() const
{
    const PlanDraft &draft = m_sheet->draft();
    return {draft.wakeCatchUp, draft.preventSleep, draft.pauseOnHotspot, draft.pauseOnBattery20};
}

// A row outside 0 to 3 changes nothing in the copy that editDraft hands over, so editDraft finds
// it equal to the draft and emits no signal.
void PlanEditorPolicyTabState::setGuard(int row, bool on)
{
    m_sheet->editDraft([&](PlanDraft &draft) {
        switch (row) {
        case 0:
            draft.wakeCatchUp = on;
            break;
        case 1:
            draft.preventSleep = on;
            break;
        case 2:
            draft.pauseOnHotspot = on;
            break;
        case 3:
            draft.pauseOnBattery20 = on;
            break;
        default:
            break;
        }
    });
}

} // namespace halvet
