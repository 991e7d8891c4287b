/*
 * Derives the restore controls' texts, progress, policy list and button states from the browser's
 * inputs, and passes presses on to the injected actions. setInputs counts the ticked paths outside
 * the rows shown, keeps that number beside the inputs and sends changed when it or a field read
 * here differs. The getters compute from what is stored, and an action that was not set is
 * skipped.
 */
#include "RestoreBarState.h"

#include "Services/WholePercent.h"

#include <tuple>

namespace halvet {

namespace {

// What the bar reads of the inputs.
auto readOf(const SnapshotBrowserInputs &inputs)
{
    // The rows are left out on purpose of the comparison: they matter only through the count that
    // setInputs compares separately, so a new listing with the same count redraws nothing.
    return std::tie(inputs.checkedNodePaths, inputs.conflictPolicy, inputs.isRestoring, inputs.restorePercentDone,
                    inputs.restoreFilesRestored, inputs.lastRestoredFileURL, inputs.language);
}

// The ticked paths that no row shown holds: the search's hits while one is shown, else the
// folder's entries.
qsizetype tickedElsewhere(const SnapshotBrowserInputs &inputs)
{
    if (inputs.checkedNodePaths.isEmpty())
        return 0;
    // A search that found nothing still counts as shown: with three ticks and an empty result
    // list, all three lie elsewhere.
    const QList<ResticNode> &rows = inputs.searchResults ? *inputs.searchResults : inputs.directoryNodes;
    qsizetype shown = 0;
    for (const ResticNode &node : rows) {
        if (inputs.checkedNodePaths.contains(node.path))
            ++shown;
    }
    // With /a, /b and /c/d ticked and rows for /a and /b, this gives 3 - 2 = 1. It relies on the
    // rows naming a path once; a repeated row would be subtracted twice.
    return inputs.checkedNodePaths.size() - shown;
}

} // namespace

RestoreBarState::RestoreBarState(QObject *parent)
    : QObject(parent)
{
}

void RestoreBarState::setInputs(SnapshotBrowserInputs inputs)
{
    // Counted while inputs is still whole, before the move. Opening another folder can leave the
    // ticks and all other compared fields equal and yet take the count from 0 to 2, which has to
    // reach the texts.
    const qsizetype elsewhere = tickedElsewhere(inputs);
    const bool same = readOf(inputs) == readOf(m_inputs) && elsewhere == m_elsewhereCount;
    m_inputs = std::move(inputs);
    m_elsewhereCount = elsewhere;
    if (!same)
        emit changed();
}

QString RestoreBarState::checkboxHelp() const
{
    return text("勾选用于批量恢复", "Select for batch restore");
}

double RestoreBarState::progressValue() const
{
    const double fraction = m_inputs.restorePercentDone;
    // Written as a negation so that NaN, for which each comparison is false, gives 0 like a
    // negative value does. 1.02 gives 1.
    if (!(fraction > 0))
        return 0;
    return fraction > 1 ? 1 : fraction;
}

QString RestoreBarState::progressText() const
{
    // The file count is worded per language, since English needs a singular and a plural and
    // Chinese has one form.
    return text("正在恢复", "Restoring") + QStringLiteral(" · ") + WholePercent::text(m_inputs.restorePercentDone)
        + QStringLiteral(" (")
        + localized(m_inputs.language, QString::number(m_inputs.restoreFilesRestored) + QStringLiteral(" 个文件"),
                                      englishCount(m_inputs.restoreFilesRestored, QStringLiteral("file"), QStringLiteral("files")))
        + QLatin1Char(')');
}

QString RestoreBarState::cancelText() const
{
    return text("取消", "Cancel");
}

QString RestoreBarState::restoredLocationText() const
{
    if (!m_inputs.lastRestoredFileURL)
        return {};
    return text("已恢复至", "Restored to") + QLatin1Char(' ') + m_inputs.lastRestoredFileURL->toLocalFile();
}

QString RestoreBarState::revealText() const
{
    return text("在文件管理器中显示", "Reveal in File Manager");
}

QString RestoreBarState::policyLabel() const
{
    return text("冲突策略", "Conflict");
}

QStringList RestoreBarState::policyNames() const
{
    // policyNames, policyIndex and choosePolicy share the order of allRestoreOverwriteBehaviors,
    // so an index picked among the names leads back to the same behavior.
    QStringList names;
    for (const RestoreOverwriteBehavior behavior : allRestoreOverwriteBehaviors())
        names.append(displayName(behavior, m_inputs.language));
    return names;
}

int RestoreBarState::policyIndex() const
{
    return int(allRestoreOverwriteBehaviors().indexOf(m_inputs.conflictPolicy));
}

QString RestoreBarState::restoreSelectedText() const
{
    const QString count = QString::number(m_inputs.checkedNodePaths.size());
    return localized(m_inputs.language, QStringLiteral("批量恢复 (") + count + QStringLiteral(")…"),
                     QStringLiteral("Restore Selected (") + count + QStringLiteral(")…"));
}

QString RestoreBarState::elsewhereText() const
{
    if (m_elsewhereCount == 0)
        return {};
    const QString count = QString::number(m_elsewhereCount);
    return localized(m_inputs.language, QStringLiteral("所选中有 ") + count + QStringLiteral(" 项不在当前列表中"),
                     QStringLiteral("Selected: ") + count + QStringLiteral(" not in this list"));
}

QString RestoreBarState::restoreEntireText() const
{
    return text("整份快照恢复…", "Restore Entire Snapshot…");
}

void RestoreBarState::cancel()
{
    if (m_actions.cancelRestore)
        m_actions.cancelRestore();
}

void RestoreBarState::reveal()
{
    if (m_inputs.lastRestoredFileURL && m_actions.reveal)
        m_actions.reveal(*m_inputs.lastRestoredFileURL);
}

void RestoreBarState::choosePolicy(int index)
{
    const auto &all = allRestoreOverwriteBehaviors();
    // The choice is not stored here: policyIndex moves only when setInputs brings the new policy
    // back.
    if (index >= 0 && index < all.size() && m_actions.setConflictPolicy)
        m_actions.setConflictPolicy(all[index]);
}

void RestoreBarState::restoreSelected()
{
    // Needs at least one tick, whereas restoring the entire snapshot below does not depend on the
    // ticks.
    if (restoreEnabled() && showsRestoreSelected() && m_actions.restoreSelected)
        m_actions.restoreSelected();
}

void RestoreBarState::restoreEntireSnapshot()
{
    if (restoreEnabled() && m_actions.restoreEntireSnapshot)
        m_actions.restoreEntireSnapshot();
}

} // namespace halvet
