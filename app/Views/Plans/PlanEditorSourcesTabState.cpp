#include "PlanEditorSourcesTabState.h"

#include "Views/Components/PathProbeCache.h"
#include "PlanEditorSheetState.h"
#include "Services/FilePicker.h"


namespace halvet {

PlanEditorSourcesTabState::PlanEditorSourcesTabState(PlanEditorSheetState *sheet)
    : QObject(sheet)
    , m_sheet(sheet)
    , m_picker(new FilePicker(this))
{
    connect(sheet, &PlanEditorSheetState::inputsChanged, this, &PlanEditorSourcesTabState::changed);
    connect(sheet, &PlanEditorSheetState::draftChanged, this, &PlanEditorSourcesTabState::refreshRows);
    connect(&sheet->pathProbes(), &PathProbeCache::updated, this, &PlanEditorSourcesTabState::refreshRows);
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

void PlanEditorSourcesTabState::addPaths(const QStringList &paths)
{
    m_sheet->editDraft([&](PlanDraft &draft) {
        for (const QString &path : paths) {
            if (!draft.sources.contains(path))
                draft.sources.append(path);
        }
    });
}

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
    m_sheet->editDraft([&](PlanDraft &draft) {
        if (index >= 0 && index < draft.sources.size())
            draft.sources.removeAt(index);
    });
}

void PlanEditorSourcesTabState::reset()
{
    setManualPathInput(QString());
}

void PlanEditorSourcesTabState::refreshRows()
{
    const QVariantList rows = m_sheet->pathProbes().sourceRows(m_sheet->draft().sources);
    if (rows == m_rows)
        return;
    m_rows = rows;
    emit rowsChanged();
}

} // namespace halvet
