#pragma once

#include "Support/AwaitTask.h"
#include "Support/FakeClock.h"
#include "Support/ScriptedCoordinator.h"

#include "Services/DiagnosticLogStore.h"
#include "ViewModels/ActivityFeed.h"
#include "ViewModels/NavigationModel.h"
#include "ViewModels/OperationGate.h"
#include "ViewModels/SettingsModel.h"
#include "ViewModels/WorkbenchContext.h"
#include "ViewModels/WorkerThreads.h"
#include "ViewModels/WorkspaceModel.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

namespace halvet::test {

// One part of the view model made alone, without the composition root: over a coordinator the
// test scripts, a clock that stands still at a fixed time, worker threads of its own, and a
// private folder for the settings file, the diagnostic log, the autostart entry and the mount
// table. A test asks for the part it tests and for the parts it looks at beside it; each is made
// on first use by its own make function below, the one place that knows how that part is built
// and which other parts it is given.
class PartFixture
{
public:
    PartFixture()
        : coordinator(std::make_shared<ScriptedCoordinator>())
        , clock(std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone("Europe/Berlin"))))
        , logStore(std::make_shared<DiagnosticLogStore>(diagnosticLogFile()))
    {
        QFile mountInfo(mountInfoPath());
        mountInfo.open(QIODevice::WriteOnly);
    }

    // The work still running stops before the parts go; a task of a part gone is not resumed.
    ~PartFixture()
    {
        workers.stopAll();
        workers.waitForAll(std::chrono::seconds(60));
    }

    PartFixture(const PartFixture &) = delete;
    PartFixture &operator=(const PartFixture &) = delete;

    QString settingsFile() const { return folder.filePath(QStringLiteral("settings.ini")); }
    QString autostartDirectory() const { return folder.filePath(QStringLiteral("autostart")); }
    QString diagnosticLogFile() const { return folder.filePath(QStringLiteral("halvet-diagnostics.log")); }
    QString mountInfoPath() const { return folder.filePath(QStringLiteral("mountinfo")); }

    // What every part works with: the coordinator, the clock and the worker threads.
    WorkbenchContext context()
    {
        WorkbenchContext context;
        context.coordinator = coordinator;
        context.clock = clock;
        context.workers = &workers;
        return context;
    }

    OperationGate &gate() { return partOf(m_gate, [this] { return makeGate(); }); }
    NavigationModel &navigation() { return partOf(m_navigation, [this] { return makeNavigation(); }); }
    SettingsModel &settings() { return partOf(m_settings, [this] { return makeSettings(); }); }
    ActivityFeed &activity() { return partOf(m_activity, [this] { return makeActivity(); }); }
    WorkspaceModel &workspace() { return partOf(m_workspace, [this] { return makeWorkspace(); }); }

    // A part made afresh (beside the one the accessor above gives), as the application makes it
    // at its next start: over the same settings file, log and autostart folder.
    std::unique_ptr<OperationGate> makeGate() { return std::make_unique<OperationGate>(); }

    // Its selection looked up in the workspace part.
    std::unique_ptr<NavigationModel> makeNavigation() { return std::make_unique<NavigationModel>(workspace()); }

    std::unique_ptr<SettingsModel> makeSettings()
    {
        return std::make_unique<SettingsModel>(context(), settingsFile(), autostartDirectory());
    }

    // Its texts in the settings' language.
    std::unique_ptr<ActivityFeed> makeActivity()
    {
        return std::make_unique<ActivityFeed>(logStore, clock, settings());
    }

    // Its drives read from the (empty) mount table; its failures reported to the activity part,
    // which marks in it the location whose secrets it finds missing.
    std::unique_ptr<WorkspaceModel> makeWorkspace()
    {
        return std::make_unique<WorkspaceModel>(context(), settings(), activity(), nullptr, mountInfoPath(),
                                                std::chrono::seconds(15));
    }

    // Declared first: the folder outlives every file the parts hold open in it.
    QTemporaryDir folder;
    std::shared_ptr<ScriptedCoordinator> coordinator;
    std::shared_ptr<FakeClock> clock;
    WorkerThreads workers;
    // The diagnostic log behind the activity part.
    std::shared_ptr<DiagnosticLogStore> logStore;

private:
    template <typename Part, typename Make>
    static Part &partOf(std::unique_ptr<Part> &part, Make make)
    {
        if (!part)
            part = make();
        return *part;
    }

    // Destroyed in reverse: a part goes before the parts it was given.
    std::unique_ptr<OperationGate> m_gate;
    std::unique_ptr<SettingsModel> m_settings;
    std::unique_ptr<ActivityFeed> m_activity;
    std::unique_ptr<WorkspaceModel> m_workspace;
    std::unique_ptr<NavigationModel> m_navigation;
};

} // namespace halvet::test
