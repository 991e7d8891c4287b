/*
 * Keeps the sources tab in step with the sheet's draft. Edits from the pickers, the typed field
 * and the developer paths meet in addPaths(), which, like remove(), changes the draft through the
 * sheet's editDraft(). The sheet then signals draftChanged, and the tab rebuilds its rows from the
 * draft. The typed text and the last rows built are the state held here; texts and the removal
 * notice are worked out afresh on each read.
 */
#include "PlanEditorSourcesTabState.h"

#include "Views/Components/PathProbeCache.h"
#include "PlanEditorSheetState.h"
#include "Services/FilePicker.h"

#include "Engine/BackupSourcePaths.h"

namespace halvet {

PlanEditorSourcesTabState::PlanEditorSourcesTabState(PlanEditorSheetState *sheet)
    : QObject(sheet)
    , m_sheet(sheet)
    , m_picker(new FilePicker(this))
{
    // The texts and the notice are computed from the sheet's language and draft, so passing the
    // sheet's signals on as changed() is what makes the bindings read them again.
    connect(sheet, &PlanEditorSheetState::inputsChanged, this, &PlanEditorSourcesTabState::changed);
    connect(sheet, &PlanEditorSheetState::draftChanged, this, &PlanEditorSourcesTabState::changed);
    connect(sheet, &PlanEditorSheetState::draftChanged, this, &PlanEditorSourcesTabState::refreshRows);
    connect(sheet, &PlanEditorSheetState::inputsChanged, this, &PlanEditorSourcesTabState::refreshRows);
    // Look-ups answer after the rows were first built. An answer can alter a row's symbol and also
    // which sources count as removed, hence both the rows and the notice follow it.
    connect(&sheet->pathProbes(), &PathProbeCache::updated, this, &PlanEditorSourcesTabState::refreshRows);
    connect(&sheet->pathProbes(), &PathProbeCache::updated, this, &PlanEditorSourcesTabState::changed);
    connect(m_picker, &FilePicker::picked, this, &PlanEditorSourcesTabState::addPaths);
}

QStringList PlanEditorSourcesTabState::developerConfigPaths()
{
    return {QStringLiteral("~/.ssh"), QStringLiteral("~/.kube"), QStringLiteral("~/.gitconfig")};
}

QString PlanEditorSourcesTabState::hintText() const
{
    return m_sheet->text("逐条列出需要加密备份的文件夹或配置文件", "Folders & config files included");
}

QString PlanEditorSourcesTabState::chooseFolderText() const
{
    return m_sheet->text("+ 选择文件夹…", "+ Choose Folder…");
}

QString PlanEditorSourcesTabState::addFileText() const
{
    return m_sheet->text("+ 添加单文件…", "+ Add File…");
}

QString PlanEditorSourcesTabState::devConfigsText() const
{
    return m_sheet->text("+ 常用开发配置", "+ Dev Configs");
}

QString PlanEditorSourcesTabState::emptyText() const
{
    return m_sheet->text("尚未添加任何路径。请点击「+ 选择文件夹…」开始配置。",
                         "No paths added yet. Click '+ Choose Folder…' to begin.");
}

QString PlanEditorSourcesTabState::removeText() const
{
    return m_sheet->text("移除", "Remove");
}

QString PlanEditorSourcesTabState::manualPathPlaceholder() const
{
    return m_sheet->text("或手动输入路径（如 ~/Notes）…", "Or type path manually…");
}

QString PlanEditorSourcesTabState::addPathText() const
{
    return m_sheet->text("添加路径", "Add");
}

// Compares the stored plan with the draft as edited so far. With "~/Docs" and "~/Notes" stored and
// "~/Docs" left in the draft, the notice names "~/Notes"; adding it back empties the notice.
QString PlanEditorSourcesTabState::removedSourcesNotice() const
{
    const PlanDraft &draft = m_sheet->draft();
    const std::optional<BackupPlan> stored = m_sheet->storedPlan();
    // A new plan has no stored sources to miss, and a preset that keeps every snapshot has no time
    // limit to state.
    if (!stored || draft.retentionPreset == RetentionPreset::keepAll)
        return {};
    // The same folder named another way ("~/Notes", "/home/me/Notes/", a link to it, the folder a
    // link leads to) is no removal: the run reads it all the same. The disk is asked off this
    // thread; until it answers, a path counts as itself.
    PathProbeCache &probes = m_sheet->pathProbes();
    const QStringList removed =
        BackupSourcePaths::leftOut(stored->sourcePaths, draft.cleanedSources(), probes.sourceProbe(), probes.realPathProbe());
    if (removed.isEmpty())
        return {};

    const QString preset = displayName(draft.retentionPreset, m_sheet->inputs().language);
    // The longest a snapshot made before the removal can stay: about the preset's longest step,
    // as the place of the week, month or year under way goes to a snapshot made after it.
    QString window;
    // keepAll returned above, so its case leaves the window empty without that reaching the text.
    switch (draft.retentionPreset) {
    case RetentionPreset::standard7d4w6m:
        window = m_sheet->text("约 6 个月", "about 6 months");
        break;
    case RetentionPreset::deep14d8w12m3y:
        window = m_sheet->text("约 3 年", "about 3 years");
        break;
    case RetentionPreset::compact3d2w1m:
        window = m_sheet->text("约 2 周", "about 2 weeks");
        break;
    case RetentionPreset::keepAll:
        break;
    }
    const bool one = removed.size() == 1;
    // The outer literals hold the first opening and the last closing quote, and the separator
    // holds the ones between: two paths a and b read 'a', 'b'.
    return m_sheet->text(QStringLiteral("不再备份：「") + removed.join(QStringLiteral("」、「"))
                             + QStringLiteral("」。计划此前的快照中仍有") + (one ? QStringLiteral("它") : QStringLiteral("它们"))
                             + QStringLiteral("，并照常按「") + preset + QStringLiteral("」轮转清理：最迟") + window
                             + QStringLiteral("后，将不再留有任何一份。"),
                         QStringLiteral("No longer backed up: '") + removed.join(QStringLiteral("', '"))
                             + QStringLiteral("'. The plan's earlier snapshots still hold ")
                             + (one ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(", and '") + preset
                             + QStringLiteral("' thins them out as before: after ") + window
                             + QStringLiteral(" at the latest, none is left."));
}

// The equality test ends the round trip of a field bound both ways: the text it writes back
// unchanged raises no second signal.
void PlanEditorSourcesTabState::setManualPathInput(const QString &text)
{
    if (m_manualPathInput == text)
        return;
    m_manualPathInput = text;
    emit manualPathInputChanged();
}

void PlanEditorSourcesTabState::pick(bool chooseDirectories)
{
    m_picker->open(chooseDirectories ? FilePicker::Mode::Folders : FilePicker::Mode::Files);
}

// The whole batch is one edit, so the tabs redraw once. The test runs against the growing list and
// compares exact text: "~/a" given twice is added once, while "~/a" and "~/a/" both stay.
void PlanEditorSourcesTabState::addPaths(const QStringList &paths)
{
    m_sheet->editDraft([&](PlanDraft &draft) {
        for (const QString &path : paths) {
            if (!draft.sources.contains(path))
                draft.sources.append(path);
        }
    });
}

// With "~/.ssh" already listed, this adds the other two; pressing it again adds nothing.
void PlanEditorSourcesTabState::addDeveloperConfigs()
{
    addPaths(developerConfigPaths());
}

void PlanEditorSourcesTabState::commitManualPath()
{
    const QString path = m_manualPathInput.trimmed();
    if (path.isEmpty())
        return;
    addPaths({path});
    setManualPathInput(QString());
}

void PlanEditorSourcesTabState::remove(int index)
{
    // The range is tested on the draft being edited, as the index comes from the view: with three
    // sources, 0 to 2 remove one, while -1 or 3 leaves the list as it is.
    m_sheet->editDraft([&](PlanDraft &draft) {
        if (index >= 0 && index < draft.sources.size())
            draft.sources.removeAt(index);
    });
}

void PlanEditorSourcesTabState::reset()
{
    setManualPathInput(QString());
}

// Rows are stored before the signal, so a handler reading rows() or isEmpty() sees the new ones.
// Equal rows raise no signal, which spares the view a new model on edits that touch no source. The
// constructor does not call this, so rows stay empty until the sheet or a look-up signals.
void PlanEditorSourcesTabState::refreshRows()
{
    const QVariantList rows = m_sheet->pathProbes().sourceRows(m_sheet->draft().sources, m_sheet->inputs().language);
    if (rows == m_rows)
        return;
    m_rows = rows;
    emit rowsChanged();
}

} // namespace halvet
