#pragma once

#include "Localization/AppLanguage.h"
#include "Persistence/PlanSchedule.h"
#include "Views/Components/ScreenServices.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace halvet {

class NavigationModel;
class SettingsModel;
class PathProbeCache;
class FilePicker;

// Step 4 of the first-run wizard: the first plan's name, schedule, sources and exclusions. The
// sources start from the suggestions that exist in the home folder; paths chosen in the picker
// are added and ticked. Which suggestions exist, and which sources are single files, come from
// a path cache: the list is drawn from what is known, and redrawn as the answers come in.
class OnboardingPlanStepState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The wizard gives its steps their states.")

    Q_PROPERTY(QString planName READ planName WRITE setPlanName NOTIFY changed)
    Q_PROPERTY(int scheduleIndex READ scheduleIndex WRITE setScheduleIndex NOTIFY changed)
    Q_PROPERTY(QStringList scheduleTitles READ scheduleTitles NOTIFY changed)
    // {path, symbol, linkTarget, checked} per listed source (PathProbeCache::sourceRows).
    Q_PROPERTY(QVariantList sourceRows READ sourceRows NOTIFY changed)
    Q_PROPERTY(bool devExcludes READ devExcludes WRITE setDevExcludes NOTIFY changed)
    Q_PROPERTY(bool cloudExcludes READ cloudExcludes WRITE setCloudExcludes NOTIFY changed)
    Q_PROPERTY(bool cloudExcludesSwitchEnabled READ cloudExcludesSwitchEnabled CONSTANT)
    // What the switch draws: a switch that cannot act is drawn off; the chosen value stays.
    Q_PROPERTY(bool cloudExcludesShownOn READ cloudExcludesShownOn NOTIFY changed)

public:
    // The suggested sources, in their "~/" form.
    static const QStringList &defaultSourceCandidates();
    // The suggestions that exist, "~/Workspaces" left out; "~/Documents" and "~/Desktop" when
    // none does.
    static QStringList initialExistingDefaultPaths();

    // The sources' probes look again when a drive comes or goes and when a sheet opens.
    OnboardingPlanStepState(const SettingsModel &settings, const NavigationModel &navigation,
                            const ScreenServices::Follow &followMountTable, QObject *parent = nullptr);

    QString planName() const { return m_planName; }
    void setPlanName(const QString &name);
    PlanSchedule schedule() const { return m_schedule; }
    int scheduleIndex() const;
    void setScheduleIndex(int index);
    QStringList scheduleTitles() const;

    QStringList customFolders() const { return m_customFolders; }
    QSet<QString> selectedSources() const { return selected(); }
    // The listed sources: suggestions that exist or are ticked, the picked paths and the ticked
    // ones, without duplicates, sorted.
    QStringList sourceList() const;
    // The ticked sources in list order.
    QStringList checkedSources() const;
    QVariantList sourceRows() const;
    Q_INVOKABLE void setSourceChecked(const QString &path, bool checked);
    // Paths chosen in the picker: listed (once) and ticked.
    void addPickedPaths(const QStringList &paths);
    Q_INVOKABLE void chooseSources();

    bool devExcludes() const { return m_devExcludes; }
    void setDevExcludes(bool on);
    bool cloudExcludes() const { return m_cloudExcludes; }
    bool cloudExcludesShownOn() const { return cloudExcludesSwitchEnabled() && m_cloudExcludes; }
    void setCloudExcludes(bool on);
    // The switch keeps its value but cannot change it (CloudPlaceholderSwitch).
    bool cloudExcludesSwitchEnabled() const;

    PathProbeCache &pathProbes() const { return *m_pathProbes; }

signals:
    void changed();

private:
    AppLanguage language() const;
    // The ticked sources; the suggestions that exist are looked up when first asked for, not
    // while the wizard is being made.
    QSet<QString> &selected() const;

    const SettingsModel &m_settings;
    PathProbeCache *const m_pathProbes;
    QString m_planName;
    PlanSchedule m_schedule = PlanSchedule::daily22;
    QStringList m_customFolders;
    mutable std::optional<QSet<QString>> m_selectedSources;
    bool m_devExcludes = true;
    bool m_cloudExcludes = true;
    FilePicker *m_picker = nullptr;
};

} // namespace halvet
