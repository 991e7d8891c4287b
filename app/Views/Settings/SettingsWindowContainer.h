#pragma once

#include "SettingsAboutPageState.h"
#include "SettingsCachePageState.h"
#include "SettingsGeneralPageState.h"
#include "SettingsTextSheetState.h"
#include "SettingsWindowState.h"
#include "Services/SoftwareUpdater.h"
#include "ViewModels/WorkerThreads.h"
#include "Views/Components/ViewWorkerThreads.h"
#include "Views/Components/DiagnosticLogsSheetState.h"
#include "Views/Components/FullDiskAccessGuideViewState.h"
#include "Views/Components/ScreenServices.h"
#include "Views/Components/ViewModelSheetStates.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace halvet {

class ActivityFeed;
class MaintenanceModel;
class NavigationModel;
class SchedulerLoop;
struct ScreenParts;
class SettingsModel;
class SystemStatusModel;
class WorkspaceModel;

// The settings window's root: it keeps the states of the window's frame, its three pages and its
// sheets filled from the view model's parts, and sends every control's action to the parts, the
// stored menu-bar setting or the sheet it opens. The licence text is read on a worker thread each
// time its sheet opens; every other sheet and page reads only what the parts hold.
class SettingsWindowContainer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell gives the settings window its container.")

    Q_PROPERTY(SettingsWindowState *windowState READ windowState CONSTANT)
    Q_PROPERTY(SettingsGeneralPageState *generalState READ generalState CONSTANT)
    Q_PROPERTY(SettingsCachePageState *cacheState READ cacheState CONSTANT)
    Q_PROPERTY(SettingsAboutPageState *aboutState READ aboutState CONSTANT)
    Q_PROPERTY(SettingsTextSheetState *textSheetState READ textSheetState CONSTANT)
    Q_PROPERTY(SoftwareUpdater *updater READ updater CONSTANT)
    // "fdaGuide" or "diagnosticLogs" while one of the sheets shared with the main window is open,
    // else "". It changes only once the sheet's state is ready.
    Q_PROPERTY(QString sharedSheet READ sharedSheet NOTIFY sharedSheetChanged)
    // The state of the file-access guide and of the diagnostic-log sheet, fresh for every
    // presentation; null before the first.
    Q_PROPERTY(FullDiskAccessGuideViewState *fdaGuide READ fdaGuide NOTIFY sharedSheetChanged)
    Q_PROPERTY(DiagnosticLogsSheetState *diagnosticLogs READ diagnosticLogs NOTIFY sharedSheetChanged)

public:
    struct Hooks
    {
        // The stored setting that shows the tray icon, and its change.
        std::function<bool()> showMenuBarIcon;
        std::function<void(bool)> setShowMenuBarIcon;
        // Opens a web address; the desktop's browser when none is given.
        std::function<void(const QUrl &)> openURL;
        // Where the notices may lie; the installed places when empty.
        QStringList noticesPaths;
    };

    // What the window shows and calls: the settings, the machine's state, the page shown, the
    // pause, the workspace (the audit), the cache, and the shared sheets' activity log; the
    // view model's clock (the pause card), the clipboard and the diagnostics.
    struct Parts
    {
        SettingsModel &settings;
        SystemStatusModel &systemStatus;
        NavigationModel &navigation;
        SchedulerLoop &scheduler;
        const WorkspaceModel &workspace;
        MaintenanceModel &maintenance;
        const ActivityFeed &activity;
        ScreenServices services;

        static Parts from(const ScreenParts &screen);
    };

    // `updater` may be null: then the pages offer no update controls.
    SettingsWindowContainer(Parts parts, SoftwareUpdater *updater, Hooks hooks, QObject *parent = nullptr);
    ~SettingsWindowContainer() override;

    SettingsWindowState *windowState() const { return m_window; }
    SettingsGeneralPageState *generalState() const { return m_general; }
    SettingsCachePageState *cacheState() const { return m_cache; }
    SettingsAboutPageState *aboutState() const { return m_about; }
    SettingsTextSheetState *textSheetState() const { return m_textSheet; }
    SoftwareUpdater *updater() const { return m_updater; }
    FullDiskAccessGuideViewState *fdaGuide() const { return m_fdaGuide; }
    DiagnosticLogsSheetState *diagnosticLogs() const { return m_diagnosticLogs; }
    QString sharedSheet() const { return m_sharedSheet; }

    // Whether the licence text has been read since its sheet last opened.
    bool noticesLoaded() const { return m_noticesLoaded; }

    // Reads the stored setting and the parts again (done on every change of a setting). A change
    // of the parts alone reads only the parts: the setting lives in a file.
    void refresh();

signals:
    void sharedSheetChanged();

private:
    void refreshFromParts();
    void connectActions();
    ViewModelSheetStates::Parts sheetParts() const;
    void routeSheet();
    void loadNotices();

    Parts m_parts;
    QPointer<SoftwareUpdater> m_updater;
    Hooks m_hooks;
    bool m_showMenuBarIcon = true;
    SettingsWindowState *m_window;
    SettingsGeneralPageState *m_general;
    SettingsCachePageState *m_cache;
    SettingsAboutPageState *m_about;
    SettingsTextSheetState *m_textSheet;
    QPointer<FullDiskAccessGuideViewState> m_fdaGuide;
    QPointer<DiagnosticLogsSheetState> m_diagnosticLogs;
    QString m_sharedSheet;
    QString m_noticesText;
    bool m_noticesLoaded = false;
    ViewWorkerThreads m_workers;
};

} // namespace halvet
