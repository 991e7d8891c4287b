/*
 * Backs the exclusions tab: it reads and edits the exclusion settings of the sheet's draft, and
 * judges a typed path against them. Nearly everything is computed on read, so one changed signal,
 * fired by the sheet, the path probes or the theme, makes the view read it all again. The verdict
 * getters share evaluate(), which in one mode takes sizes, link targets and cache tags from what
 * the probes hold, and in the other asks for them. A single-shot timer starts the asking mode, and
 * the probes' updated signal brings the answers back.
 */
#include "PlanEditorExclusionsTabState.h"

#include "Views/Components/CloudPlaceholderSwitch.h"
#include "Views/Components/PathProbeCache.h"
#include "PlanEditorSheetState.h"
#include "Engine/DefaultFileFilter.h"
#include "Localization/HelpTopic.h"
#include "Persistence/RepositoryProfile.h"
#include "Storage/TildeExpansion.h"
#include "Views/Style/StatusTint.h"
#include "Views/Style/Theme.h"

namespace halvet {

PlanEditorExclusionsTabState::PlanEditorExclusionsTabState(PlanEditorSheetState *sheet)
    : QObject(sheet)
    , m_sheet(sheet)
    , m_liveTestPath(initialTestPath())
{
    // Starting a running timer restarts it, so a burst of typing ends in one timeout. Changes at
    // 0, 300 and 600 ms lead to a single lookup at about 1000 ms.
    m_lookUpDelay.setSingleShot(true);
    m_lookUpDelay.setInterval(lookUpDelayMs);
    connect(&m_lookUpDelay, &QTimer::timeout, this, &PlanEditorExclusionsTabState::lookUpTestPath);
    // Texts, settings and verdict can all depend on the inputs or the draft. The draft setters
    // below emit nothing themselves and rely on the draftChanged connection to refresh the view.
    connect(sheet, &PlanEditorSheetState::inputsChanged, this, &PlanEditorExclusionsTabState::changed);
    connect(sheet, &PlanEditorSheetState::draftChanged, this, &PlanEditorExclusionsTabState::changed);
    connect(&sheet->pathProbes(), &PathProbeCache::updated, this, &PlanEditorExclusionsTabState::changed);
    // A source's link target that comes in later moves the path the verdict reads.
    connect(&sheet->pathProbes(), &PathProbeCache::updated, this, [this] {
        // While the delay runs, its timeout will do the lookup anyway, and looking up now would
        // probe a path still being typed.
        if (!m_lookUpDelay.isActive())
            lookUpTestPath();
    });
    // verdictColor() takes its color from the current palette, so it has to be read again when the
    // theme changes.
    connect(Theme::shared(), &Theme::colorsChanged, this, &PlanEditorExclusionsTabState::changed);
    // The example path is looked up too, although nobody has typed anything yet.
    m_lookUpDelay.start();
}

QString PlanEditorExclusionsTabState::initialTestPath()
{
    return QStringLiteral("~/Workspaces/halvet/node_modules/lodash/index.js");
}

QList<qint64> PlanEditorExclusionsTabState::sizeLimitValues()
{
    return {0, 1, 5, 10};
}

QString PlanEditorExclusionsTabState::devCachesTitle() const
{
    return m_sheet->text("排除开发者构建缓存", "Exclude Developer Build Caches");
}

QString PlanEditorExclusionsTabState::devCachesSubtitle() const
{
    return m_sheet->text("自动跳过 node_modules、DerivedData、.venv、target 等可重建目录",
                         "Skip node_modules, DerivedData, .venv, target");
}

QString PlanEditorExclusionsTabState::cloudFilesTitle() const
{
    return m_sheet->text("跳过未下载的云盘占位文件", "Skip Cloud Placeholder Files");
}

QString PlanEditorExclusionsTabState::cloudFilesSubtitle() const
{
    return CloudPlaceholderSwitch::caption(m_sheet->inputs().language);
}

QString PlanEditorExclusionsTabState::cloudFilesHelpTopic() const
{
    return rawValue(HelpTopic::cloudPlaceholders);
}

bool PlanEditorExclusionsTabState::cloudFilesSwitchEnabled() const
{
    return CloudPlaceholderSwitch::isEnabled;
}

QString PlanEditorExclusionsTabState::sizeLimitTitle() const
{
    return m_sheet->text("跳过超大单文件上限", "Skip Oversized Single Files");
}

QString PlanEditorExclusionsTabState::sizeLimitSubtitle() const
{
    return m_sheet->text("防止虚拟机镜像、系统映像等巨型单文件占满空间", "Exclude huge VM images or installers");
}

// Labels are built from sizeLimitValues() in the same order, so a label's index is also the index
// of its value, which sizeLimitIndex() and setSizeLimitIndex() depend on.
QStringList PlanEditorExclusionsTabState::sizeLimitLabels() const
{
    QStringList labels;
    for (qint64 value : sizeLimitValues()) {
        if (value == 0)
            labels.append(m_sheet->text("不限制", "No limit"));
        else
            labels.append(m_sheet->text("大于 %1 GB", "> %1 GB").arg(value));
    }
    return labels;
}

QString PlanEditorExclusionsTabState::customRulesTitle() const
{
    return m_sheet->text("自定义排除规则（每行一条 Glob 规则）", "Custom Exclude Rules (One Glob Per Line)");
}

QString PlanEditorExclusionsTabState::testerTitle() const
{
    return m_sheet->text("实时路径测试器：", "Live Path Tester:");
}

bool PlanEditorExclusionsTabState::devCaches() const
{
    return m_sheet->draft().devCaches;
}

void PlanEditorExclusionsTabState::setDevCaches(bool on)
{
    m_sheet->editDraft([&](PlanDraft &draft) { draft.devCaches = on; });
}

bool PlanEditorExclusionsTabState::cloudFiles() const
{
    return m_sheet->draft().cloudFiles;
}

// The value is stored whether or not the switch is enabled; cloudFilesShownOn() combines the two
// for display.
void PlanEditorExclusionsTabState::setCloudFiles(bool on)
{
    m_sheet->editDraft([&](PlanDraft &draft) { draft.cloudFiles = on; });
}

// A draft limit of 5 GB gives index 2. A stored limit of 3 GB is not offered and gives -1, and
// reading it leaves the draft as it is.
int PlanEditorExclusionsTabState::sizeLimitIndex() const
{
    return int(sizeLimitValues().indexOf(m_sheet->draft().maxFileSizeGB));
}

void PlanEditorExclusionsTabState::setSizeLimitIndex(int index)
{
    const QList<qint64> values = sizeLimitValues();
    // Indexes outside the list, including the -1 that sizeLimitIndex() can return, are ignored, so
    // a stored limit that is not offered is not overwritten by them.
    if (index < 0 || index >= values.size())
        return;
    m_sheet->editDraft([&](PlanDraft &draft) { draft.maxFileSizeGB = values.at(index); });
}

QString PlanEditorExclusionsTabState::customGlobsText() const
{
    return m_sheet->draft().customGlobsText;
}

void PlanEditorExclusionsTabState::setCustomGlobsText(const QString &text)
{
    m_sheet->editDraft([&](PlanDraft &draft) { draft.customGlobsText = text; });
}

// Setting the same text again neither restarts the delay nor emits. For a new text the verdict is
// refreshed at once, from what is already known, and again when the lookup is answered.
void PlanEditorExclusionsTabState::setLiveTestPath(const QString &path)
{
    if (m_liveTestPath == path)
        return;
    m_liveTestPath = path;
    m_lookUpDelay.start();
    emit changed();
}

// Gathers what the filter needs to judge the tester's path as a backup would: the draft's sources,
// the repository folders, and three callbacks for facts from the disk. The callbacks hold a
// reference to the sheet's probes, and the scope that carries them lives only for this call.
PlanEditorExclusionsTabState::Verdict PlanEditorExclusionsTabState::evaluate(bool lookUp) const
{
    const PlanDraft &draft = m_sheet->draft();
    PathProbeCache &probes = m_sheet->pathProbes();
    DefaultFileFilter::Scope scope;
    scope.sources = draft.cleanedSources();
    // Every plan saved from the editor has restic skip the insides of tagged cache folders.
    scope.excludeCaches = true;
    scope.source = probes.sourceProbe();
    // Folders come from all the locations in the inputs, not just the draft's destinations.
    scope.repositoryFolders = RepositoryProfile::localFolders(m_sheet->inputs().repositories);
    // In this mode an entry that is not known yet falls back to the path itself, no size and no
    // cache tags, so the evaluation always completes. Its result may be provisional, and
    // lookUpTestPath() discards it.
    if (lookUp) {
        scope.realPath = [&probes](const QString &path) {
            const std::optional<PathProbeCache::Entry> entry = probes.lookup(path);
            return entry && entry->realPath ? *entry->realPath : path;
        };
        scope.size = [&probes](const QString &path) {
            const std::optional<PathProbeCache::Entry> entry = probes.lookup(path);
            return entry ? entry->size : std::nullopt;
        };
        scope.cacheTags = [&probes](const QString &path) {
            const std::optional<PathProbeCache::Entry> entry = probes.lookup(path);
            return entry ? entry->cacheTaggedFolders : QStringList();
        };
    } else {
        scope.size = probes.cachedSizeProbe();
        scope.cacheTags = probes.cachedCacheTagProbe();
        scope.realPath = probes.cachedRealPathProbe();
    }
    const DefaultFileFilter filter(draft.devCaches, draft.customExcludes());
    // Refused patterns end the evaluation before the path is matched, leaving all four flags
    // false. Callers must test refusedRule first, or a refused rule would read as an included
    // path.
    if (const QStringList refused = filter.refusedPatterns(); !refused.isEmpty())
        return {false, false, false, false, {}, refused.constFirst()};
    const DefaultFileFilter::ExclusionMatch match =
        filter.evaluatePath(m_liveTestPath, std::nullopt, draft.maxFileSizeGB, scope);
    // Positional initialization: the order here must follow the field order of Verdict, where four
    // neighboring bools could be swapped without a compiler error.
    return {match.isExcluded, match.isOutsideSources, match.isBehindLink, match.isRepository, match.matchedRule.value_or(QString()), {}};
}

// Evaluated anew on every call, and the text, the excluded flag and the color each call it, so it
// stays in the mode that uses the cached probes.
PlanEditorExclusionsTabState::Verdict PlanEditorExclusionsTabState::verdict() const
{
    return evaluate(false);
}

QString PlanEditorExclusionsTabState::refusedRulesText() const
{
    return m_sheet->refusedRulesText();
}

QString PlanEditorExclusionsTabState::rulesHint() const
{
    return m_sheet->text("每行作为一条 restic --exclude 规则；可在下方测试器中试一条路径",
                         "Each line is an --exclude pattern for restic; try a path in the tester below");
}

QList<int> PlanEditorExclusionsTabState::refusedRuleLineStarts() const
{
    return m_sheet->refusedRuleLineStarts();
}

// The order of the tests matters. The specific reasons come before the general excluded case,
// which would otherwise hide them behind a rule name.
QString PlanEditorExclusionsTabState::verdictText() const
{
    const Verdict current = verdict();
    if (!current.refusedRule.isEmpty())
        return m_sheet->text("请先修正上方的无效规则", "Correct the invalid rule above first");
    if (current.outsideSources)
        return m_sheet->text("不在计划的源目录内", "Outside the plan's sources");
    if (current.behindLink)
        return m_sheet->text("不会备份：位于源目录内的链接之后", "Not backed up: behind a link inside the source");
    if (current.repository)
        return m_sheet->text("已排除：存储位置的仓库", "Excluded: a storage location's repository");
    if (current.excluded)
        return m_sheet->text("已排除：", "Excluded: ") + current.rule;
    return m_sheet->text("将纳入加密备份范围", "Included in backup");
}

// Also false while a rule is refused, so false alone does not mean the path is backed up.
bool PlanEditorExclusionsTabState::verdictExcluded() const
{
    return verdict().excluded;
}

QColor PlanEditorExclusionsTabState::verdictColor() const
{
    const Verdict current = verdict();
    // No verdict while a rule is refused: the line under the rules says why, in red.
    if (!current.refusedRule.isEmpty())
        return Theme::shared()->palette().secondary;
    return statusColor(current.excluded ? StatusTint::orange : StatusTint::green, Theme::shared()->palette());
}

// Goes through the setter, so a replaced path is announced and its lookup scheduled; if the
// example is already shown, nothing happens.
void PlanEditorExclusionsTabState::reset()
{
    setLiveTestPath(initialTestPath());
}

// Runs after the typing delay and again when the probes report an update with no delay pending.
// This lets the lookup proceed in steps: once a source's link target is known, the next run can
// ask about the path it leads to.
void PlanEditorExclusionsTabState::lookUpTestPath()
{
    const QString trimmed = m_liveTestPath.trimmed();
    if (trimmed.isEmpty())
        return;
    // The probes are asked for the expanded path, so a leading tilde is resolved to the home
    // folder first.
    m_sheet->pathProbes().request(TildeExpansion::expand(trimmed));
    // Below a linked source the verdict reads the path where the link leads; the verdict asks
    // for what it needs.
    evaluate(true);
}

} // namespace halvet
