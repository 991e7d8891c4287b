/*
 * Holds the choices for the first backup plan: its name, schedule, exclusions and sources. The
 * source list is merged from fixed candidates, paths picked by the user and the set of ticked
 * paths; the rows for the view and the final selection are both derived from that list. The ticked
 * set is filled from the disk on first use and belongs to the user afterwards. Disk facts for the
 * rows come from a path cache, whose updates make the view read everything again.
 */
#include "OnboardingPlanStepState.h"

#include "Services/FilePicker.h"
#include "ViewModels/SettingsModel.h"
#include "Views/Components/CloudPlaceholderSwitch.h"
#include "Views/Components/PathProbeCache.h"

#include "Engine/DefaultFileFilter.h"
#include "Storage/TildeExpansion.h"

#include <QFileInfo>
#include <algorithm>

namespace halvet {

namespace {

bool existsAt(const QString &path)
{
    // QFileInfo does not resolve a leading tilde, so without the expansion the candidates would be
    // looked up relative to the working directory.
    return QFileInfo::exists(TildeExpansion::expand(path));
}

} // namespace

const QStringList &OnboardingPlanStepState::defaultSourceCandidates()
{
    static const QStringList candidates{
        QStringLiteral("~/Documents"), QStringLiteral("~/Desktop"),     QStringLiteral("~/.ssh"),
        QStringLiteral("~/.kube"),     QStringLiteral("~/.gitconfig"), QStringLiteral("~/Workspaces"),
    };
    return candidates;
}

QStringList OnboardingPlanStepState::initialExistingDefaultPaths()
{
    QStringList existing;
    for (const QString &candidate : defaultSourceCandidates()) {
        // This folder is offered in the list but not ticked by default, even when it exists.
        if (candidate == QLatin1String("~/Workspaces"))
            continue;
        if (existsAt(candidate))
            existing.append(candidate);
    }
    // If only ~/.ssh exists, it alone is ticked. If none of the candidates exists, these two are
    // ticked anyway, so the plan does not start without sources.
    if (existing.isEmpty())
        return {QStringLiteral("~/Documents"), QStringLiteral("~/Desktop")};
    return existing;
}

OnboardingPlanStepState::OnboardingPlanStepState(const SettingsModel &settings, const NavigationModel &navigation,
                                                 const ScreenServices::Follow &followMountTable, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_pathProbes(new PathProbeCache(this))
{
    connect(m_pathProbes, &PathProbeCache::updated, this, &OnboardingPlanStepState::changed);
    connect(&m_settings, &SettingsModel::appLanguageChanged, this, &OnboardingPlanStepState::changed);
    m_pathProbes->refreshOnChangesOf(navigation, followMountTable);
}

QSet<QString> &OnboardingPlanStepState::selected() const
{
    // The defaults are filled in once. After the user has unticked everything the set is empty but
    // still present, so the defaults do not come back.
    if (!m_selectedSources) {
        const QStringList initial = initialExistingDefaultPaths();
        m_selectedSources = QSet<QString>(initial.begin(), initial.end());
    }
    return *m_selectedSources;
}

AppLanguage OnboardingPlanStepState::language() const
{
    return m_settings.appLanguage();
}

void OnboardingPlanStepState::setPlanName(const QString &name)
{
    if (name == m_planName)
        return;
    m_planName = name;
    emit changed();
}

int OnboardingPlanStepState::scheduleIndex() const
{
    return int(allPlanSchedules().indexOf(m_schedule));
}

void OnboardingPlanStepState::setScheduleIndex(int index)
{
    const QList<PlanSchedule> &schedules = allPlanSchedules();
    // Indexes outside the list, such as the -1 of a view without a selection, are ignored, as is
    // the schedule already set.
    if (index < 0 || index >= schedules.size() || schedules.at(index) == m_schedule)
        return;
    m_schedule = schedules.at(index);
    emit changed();
}

QStringList OnboardingPlanStepState::scheduleTitles() const
{
    QStringList titles;
    for (PlanSchedule schedule : allPlanSchedules())
        titles.append(displayName(schedule, language()));
    return titles;
}

QStringList OnboardingPlanStepState::sourceList() const
{
    QStringList list;
    for (const QString &candidate : defaultSourceCandidates()) {
        const std::optional<PathProbeCache::Entry> known = m_pathProbes->lookup(TildeExpansion::expand(candidate));
        // Paths are probed in expanded form but listed with their tilde. An unticked candidate
        // appears only once the cache has an isFolder value for it; a ticked one appears at once.
        if ((known && known->isFolder.has_value()) || selected().contains(candidate))
            list.append(candidate);
    }
    list.append(m_customFolders);
    // Adding the ticked set guarantees that nothing ticked is missing from the list. A picked path
    // is usually in both collections, so duplicates are expected and removed next. Once unticked,
    // it stays listed through the picked folders.
    list.append(QStringList(selected().begin(), selected().end()));
    list.removeDuplicates();
    // A QSet has no fixed order, so sorting keeps rows from jumping between reads. The comparison
    // goes by character code: ~/.ssh comes before ~/Desktop, and absolute paths come before those
    // with a tilde.
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    return list;
}

QStringList OnboardingPlanStepState::checkedSources() const
{
    QStringList checked;
    // Walking the merged list instead of the set gives the ticked paths in the order the user
    // sees.
    for (const QString &path : sourceList()) {
        if (selected().contains(path))
            checked.append(path);
    }
    return checked;
}

QVariantList OnboardingPlanStepState::sourceRows() const
{
    // The rows the plan page draws its sources from, with the tick.
    QVariantList rows = m_pathProbes->sourceRows(sourceList(), language());
    for (QVariant &row : rows) {
        // toMap returns a copy, so the extended map has to be written back into the row.
        QVariantMap fields = row.toMap();
        fields.insert(QStringLiteral("checked"), selected().contains(fields.value(QStringLiteral("path")).toString()));
        row = fields;
    }
    return rows;
}

void OnboardingPlanStepState::setSourceChecked(const QString &path, bool checked)
{
    if (checked == selected().contains(path))
        return;
    if (checked)
        selected().insert(path);
    else
        selected().remove(path);
    emit changed();
}

void OnboardingPlanStepState::addPickedPaths(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    for (const QString &path : paths) {
        // Picking a known path again does not list it twice, but it does tick it again if it had
        // been unticked.
        if (!m_customFolders.contains(path))
            m_customFolders.append(path);
        selected().insert(path);
    }
    emit changed();
}

void OnboardingPlanStepState::chooseSources()
{
    // The picker is created once and reused. Connecting on each call would deliver one choice
    // several times.
    if (!m_picker) {
        m_picker = new FilePicker(this);
        connect(m_picker, &FilePicker::picked, this, &OnboardingPlanStepState::addPickedPaths);
    }
    m_picker->open(FilePicker::Mode::FoldersAndFiles);
}

void OnboardingPlanStepState::setDevExcludes(bool on)
{
    if (on == m_devExcludes)
        return;
    m_devExcludes = on;
    emit changed();
}

bool OnboardingPlanStepState::cloudExcludesSwitchEnabled() const
{
    return CloudPlaceholderSwitch::isEnabled;
}

void OnboardingPlanStepState::setCloudExcludes(bool on)
{
    if (on == m_cloudExcludes)
        return;
    m_cloudExcludes = on;
    emit changed();
}

} // namespace halvet
