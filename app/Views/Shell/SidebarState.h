#pragma once

#include "Engine/EngineBinaryInfo.h"
#include "Localization/AppLanguage.h"
#include "Localization/LocalizedText.h"
#include "Persistence/BackupPlan.h"
#include "Persistence/RepositoryProfile.h"
#include "ViewModels/LocationConnectionStatus.h"
#include "ViewModels/SettingsTab.h"
#include "ViewModels/SidebarSelection.h"
#include "Views/Components/VariantRowsModel.h"
#include "Views/Style/StatusTint.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace halvet {

class BackupRunsModel;
class NavigationModel;
class PlanOperations;
struct ScreenParts;
class SettingsModel;
class SystemStatusModel;
class WorkspaceModel;

// The rules of the main window's sidebar: the plans and the storage locations in the workspace's
// order with their subtitles, status dots and selection, the section texts and the footer. It
// reads a copy of the view model's state (Inputs) and calls the view model (Actions).
class SidebarState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main window gives the sidebar its state.")

    Q_PROPERTY(QString plansTitle READ plansTitle NOTIFY changed)
    Q_PROPERTY(QString locationsTitle READ locationsTitle NOTIFY changed)
    Q_PROPERTY(QString newPlanText READ newPlanText NOTIFY changed)
    Q_PROPERTY(QString addLocationText READ addLocationText NOTIFY changed)
    // "+ New" and "+ Add" open their sheets only while the workspace file can be read; otherwise
    // the reason says why they are disabled.
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    Q_PROPERTY(QString addBlockedReason READ addBlockedReason NOTIFY changed)
    Q_PROPERTY(QString noPlansText READ noPlansText NOTIFY changed)
    Q_PROPERTY(QString noLocationsText READ noLocationsText NOTIFY changed)
    Q_PROPERTY(QString settingsText READ settingsText NOTIFY changed)
    Q_PROPERTY(QString engineText READ engineText NOTIFY changed)
    // One map per row: id, title, subtitle, selected, background, foreground, subtitleColor,
    // opacity; plan rows also iconFill and iconTint; location rows preset, dotColor and, while
    // chosen, dotRing.
    Q_PROPERTY(QVariantList planRows READ planRows NOTIFY changed)
    Q_PROPERTY(QVariantList locationRows READ locationRows NOTIFY changed)
    // The same rows for the sections' repeaters, changed in place: a row whose subtitle changes
    // (a backup that ends) is not built again, nor are the other rows.
    Q_PROPERTY(VariantRowsModel *planModel READ planModel CONSTANT)
    Q_PROPERTY(VariantRowsModel *locationModel READ locationModel CONSTANT)

public:
    struct Inputs
    {
        QList<BackupPlan> plans;
        QList<RepositoryProfile> repositories;
        std::optional<SidebarSelection> selection;
        std::function<LocationConnectionStatus(const RepositoryProfile &)> connectionStatus;
        AppLanguage language = AppLanguage::en;
        // restic's details as last read; none while unknown.
        std::optional<EngineBinaryInfo> engineInfo;
        // The plan whose backup runs now.
        std::optional<QUuid> runningPlanID;
        // The workspace file could not be read: nothing can be added to it.
        bool workspaceUnreadable = false;
    };

    struct Actions
    {
        std::function<void(const SidebarSelection &)> selectSidebar;
        std::function<void()> openNewPlanEditor;
        std::function<void()> addLocation; // the add-location sheet without a plan draft
        std::function<void(SettingsTab)> openSettings;
    };

    struct PlanRow
    {
        QUuid id;
        QString title;
        QString subtitle;
        bool selected = false;
        // Its backup runs: the row turns a spinner where a location row has its dot.
        bool running = false;
    };
    struct LocationRow
    {
        QUuid id;
        QString title;
        QString subtitle;
        bool selected = false;
        StatusTint dot = StatusTint::green;
        bool subtitleIsWarning = false; // orange while the secrets are incomplete (unless selected)
        double opacity = 1.0;
        QString preset;
    };

    static QList<PlanRow> planRowsOf(const Inputs &inputs);
    static QList<LocationRow> locationRowsOf(const Inputs &inputs);

    explicit SidebarState(QObject *parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    void setActions(Actions actions) { m_actions = std::move(actions); }
    // The parts the sidebar shows, and the plan operations its New Plan opens the editor through.
    struct Parts
    {
        WorkspaceModel &workspace;
        NavigationModel &navigation;
        SettingsModel &settings;
        SystemStatusModel &systemStatus;
        PlanOperations &plans;
        const BackupRunsModel &backups;

        static Parts from(const ScreenParts &screen);
    };

    // Follows the parts: what they show becomes the inputs, their operations the actions.
    void attach(Parts parts);
    static Inputs inputsFrom(const WorkspaceModel &workspace, const NavigationModel &navigation,
                             const SettingsModel &settings, const SystemStatusModel &systemStatus,
                             const BackupRunsModel &backups);

    QString plansTitle() const;
    QString locationsTitle() const;
    QString newPlanText() const;
    QString addLocationText() const;
    bool canAdd() const { return !m_inputs.workspaceUnreadable; }
    QString addBlockedReason() const;
    QString noPlansText() const;
    QString noLocationsText() const;
    QString settingsText() const;
    // restic's version as read from the program, the same in both languages.
    QString engineText() const;
    QVariantList planRows() const;
    QVariantList locationRows() const;
    VariantRowsModel *planModel() const { return m_planModel; }
    VariantRowsModel *locationModel() const { return m_locationModel; }

    Q_INVOKABLE void selectPlan(const QString &id);
    Q_INVOKABLE void selectLocation(const QString &id);
    Q_INVOKABLE void newPlan();
    Q_INVOKABLE void addLocation();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openAbout();

signals:
    void changed();

private:
    LocalizedText text{[this] { return m_inputs.language; }};
    // Emits changed when anything the sidebar shows differs from what it showed.
    void announce();

    Inputs m_inputs;
    // Every property's value as last announced.
    QVariantList m_shown;
    Actions m_actions;
    VariantRowsModel *m_planModel;
    VariantRowsModel *m_locationModel;
};

} // namespace halvet
