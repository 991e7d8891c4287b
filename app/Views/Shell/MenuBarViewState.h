#pragma once

#include "Localization/AppLanguage.h"
#include "Localization/LocalizedText.h"
#include "Persistence/BackupPlan.h"
#include "Persistence/RepositoryProfile.h"
#include "ViewModels/LocationConnectionStatus.h"
#include "Views/Style/StatusTint.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace halvet {

struct ScreenParts;

class BackupRunsModel;
class MaintenanceModel;
class NavigationModel;
class SchedulerLoop;
class SettingsModel;
class SnapshotBrowserModel;
class TrayStatusModel;
class WorkspaceModel;

// The rules of the tray popover: what the application is doing, the plans with their schedules
// and destinations, the backup, pause and navigation controls. Everything it shows is computed
// from a copy of what it reads of the parts (Inputs); every action is one call (Actions). The
// headline and what failed are the tray status's, as the tray's tooltip is.
class MenuBarViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell gives the popover its state.")

    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString primaryButtonText READ primaryButtonText NOTIFY changed)
    Q_PROPERTY(bool primaryButtonCancels READ primaryButtonCancels NOTIFY changed)
    Q_PROPERTY(bool primaryButtonEnabled READ primaryButtonEnabled NOTIFY changed)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    // One map per plan: planID, name, scheduleStatus, showsRunButton, destinations (maps of name,
    // dotColor, statusText, statusColor).
    Q_PROPERTY(QVariantList planRows READ planRows NOTIFY changed)
    Q_PROPERTY(bool globallyPaused READ globallyPaused NOTIFY changed)
    Q_PROPERTY(bool restoreFilesEnabled READ restoreFilesEnabled NOTIFY changed)
    Q_PROPERTY(QString runText READ runText NOTIFY changed)
    Q_PROPERTY(QString resumeScheduleText READ resumeScheduleText NOTIFY changed)
    Q_PROPERTY(QString pauseOneHourText READ pauseOneHourText NOTIFY changed)
    Q_PROPERTY(QString pauseUntilMorningText READ pauseUntilMorningText NOTIFY changed)
    Q_PROPERTY(QString settingsText READ settingsText NOTIFY changed)
    Q_PROPERTY(QString restoreFilesText READ restoreFilesText NOTIFY changed)
    Q_PROPERTY(QString openAppText READ openAppText NOTIFY changed)
    Q_PROPERTY(QString quitText READ quitText NOTIFY changed)

public:
    // What the popover reads of the parts.
    struct Inputs
    {
        bool isBackingUp = false;
        bool isCheckingIntegrity = false;
        double backupPercentDone = 0;
        QString backupCurrentFile;
        std::optional<QDateTime> schedulerPausedUntil;
        QDateTime now;
        QList<BackupPlan> plans;
        QList<RepositoryProfile> repositories;
        // The tray status's failure mark, headline and line naming what failed.
        bool hasRecentOrActiveFailure = false;
        // Some location's readings have not come, or the keyring has not answered for it.
        bool awaitsReadings = false;
        QString headline;
        QString failureLine;
        std::optional<BackupPlan> primaryPlan;
        std::optional<RepositoryProfile> selectedLocation;
        std::function<LocationConnectionStatus(const RepositoryProfile &)> connectionStatus;
        std::function<QString(const QDateTime &)> formatRelativeDate;
        AppLanguage language = AppLanguage::en;
    };

    // What the popover's controls do.
    struct Actions
    {
        std::function<void()> cancelActiveBackup;
        std::function<void(std::optional<QUuid> planID)> startBackup; // environment guards ignored
        std::function<void(std::optional<int> minutes)> setPauseDuration;
        std::function<void()> pauseUntilMorning8AM;
        std::function<void()> openGeneralSettings;
        std::function<void(const QUuid &locationID)> openRestoreBrowser;
        std::function<void()> openDashboard;
        std::function<void()> quit;
    };

    struct DestinationRow
    {
        QString name;
        StatusTint dot;
        QString statusText;
        StatusTint statusTint;
    };
    struct PlanRow
    {
        QUuid planID;
        QString name;
        QString scheduleStatus;
        bool showsRunButton = false;
        QList<DestinationRow> destinations;
    };

    // The rules, on a copy of what the popover reads.
    static bool isWorking(const Inputs &inputs) { return inputs.isBackingUp || inputs.isCheckingIntegrity; }
    static bool isGloballyPaused(const Inputs &inputs);
    static StatusTint statusTint(const Inputs &inputs);
    static QString subtitleText(const Inputs &inputs);
    static QString planScheduleStatusText(const Inputs &inputs, const BackupPlan &plan);
    static QList<PlanRow> planRowsOf(const Inputs &inputs);
    // The location "Restore Files…" opens; none when the workspace has no location.
    static std::optional<QUuid> restoreTarget(const Inputs &inputs);

    explicit MenuBarViewState(QObject *parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    void setActions(Actions actions) { m_actions = std::move(actions); }
    // The parts the popover shows and acts on, and the clock a pause is measured by.
    struct Parts
    {
        BackupRunsModel &backups;
        MaintenanceModel &maintenance;
        SchedulerLoop &scheduler;
        WorkspaceModel &workspace;
        SettingsModel &settings;
        // The primary plan and the selected location.
        NavigationModel &navigation;
        // The headline, the failure mark and what failed.
        TrayStatusModel &trayStatus;
        SnapshotBrowserModel &browser;
        std::function<QDateTime()> now;

        static Parts from(const ScreenParts &screen);
    };

    // Follows the parts: what it shows of them becomes the inputs, their operations the actions;
    // the popover's host adds opening the main window and quitting.
    void attach(Parts parts, std::function<void()> openDashboard, std::function<void()> quit);
    static Inputs inputsFrom(const Parts &parts);

    QColor statusColor() const;
    QString headline() const { return m_inputs.headline; }
    QString subtitle() const { return subtitleText(m_inputs); }
    QString primaryButtonText() const;
    bool primaryButtonCancels() const { return m_inputs.isBackingUp; }
    bool primaryButtonEnabled() const { return m_inputs.isBackingUp || !m_inputs.plans.isEmpty(); }
    bool showsProgress() const { return m_inputs.isBackingUp; }
    double progress() const;
    QVariantList planRows() const;
    bool globallyPaused() const { return isGloballyPaused(m_inputs); }
    bool restoreFilesEnabled() const { return !m_inputs.repositories.isEmpty(); }
    QString runText() const;
    QString resumeScheduleText() const;
    QString pauseOneHourText() const;
    QString pauseUntilMorningText() const;
    QString settingsText() const;
    QString restoreFilesText() const;
    QString openAppText() const;
    QString quitText() const;

    Q_INVOKABLE void triggerPrimaryButton();
    Q_INVOKABLE void runPlan(const QString &planID);
    Q_INVOKABLE void resumeSchedule();
    Q_INVOKABLE void pauseOneHour();
    Q_INVOKABLE void pauseUntilMorning();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void restoreFiles();
    Q_INVOKABLE void openApp();
    Q_INVOKABLE void quit();

signals:
    void changed();

private:
    LocalizedText text{[this] { return m_inputs.language; }};

    void refreshFromParts();

    Inputs m_inputs;
    Actions m_actions;
    std::optional<Parts> m_parts;
    QTimer m_pauseEnd; // redraws when a scheduler pause runs out
};

} // namespace halvet
