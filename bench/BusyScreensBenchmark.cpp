// The application while restic works hard: the whole shell (main window on the plan's page, the
// tray item and its status) over the real coordinator and restic, in an offscreen window.
//
//   bench_busy_screens [--files=N] [--runs=N] [--restic=PATH]
//
// Per run, into two new local repositories:
// - a backup of a tree of N small files (100,000 by default) by a plan with both as destinations,
//   the plan's page showing its progress and one row per destination;
// - a restore of the whole snapshot from the browser into a new folder.
// For each it reports the GUI thread's longest stall (a timer that should fire every 2 ms) and
// the processor time of this process (all its threads, restic not included) as a share of one
// core over the run's wall time. Goals: stall <= 16 ms, processor <= 5 %. On the error output,
// where the longest stall ended and the five events that took the GUI thread the most processor
// time, which a loaded machine hardly changes (a stall there is mostly waiting for a core), and the
// five kinds of event that took the most in all.
//
// The tree is made once under build/bench-data and reused later.

#include "BenchmarkChild.h"
#include "BenchmarkMain.h"
#include "GuiThreadMeters.h"

#include "App/HalvetAppDelegate.h"
#include "Engine/ResticEngineError.h"
#include "Engine/ResticEngine.h"
#include "Platform/SystemClock.h"
#include "Support/CoordinatorHarness.h"
#include "Support/ViewModelFixture.h"
#include "Views/QmlEngineSetup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QApplication>
#include <QProcessEnvironment>
#include <cstdio>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace halvet::bench {
namespace {

const QString password = QStringLiteral("benchmark-password");

QString resticPath;

bool waitFor(const std::function<bool()> &condition, int milliseconds = 1200000)
{
    return waitInEventLoop(condition, milliseconds);
}

// N small files, a thousand to a folder.
QString prepareTree(qint64 files)
{
    const QString folder = QStringLiteral(HALVET_BENCH_DATA_DIR "/busy-%1").arg(files);
    const QString tree = folder + QStringLiteral("/src");
    const QString ready = folder + QStringLiteral("/ready");
    if (QFile::exists(ready))
        return tree;
    std::fprintf(stderr, "Making a tree of %lld files in %s ...\n", static_cast<long long>(files), qPrintable(tree));
    QDir(folder).removeRecursively();
    for (qint64 index = 0; index < files; ++index) {
        const QString directory = QStringLiteral("%1/folder-%2").arg(tree).arg(index / 1000, 4, 10, QLatin1Char('0'));
        if (index % 1000 == 0)
            QDir().mkpath(directory);
        writeText(QStringLiteral("%1/file-%2.txt").arg(directory).arg(index, 7, 10, QLatin1Char('0')),
                  QByteArray("a small file, number ") + QByteArray::number(index) + '\n');
    }
    writeText(ready, "");
    return tree;
}

// The longest stall, the processor share and the seconds from its start to finish().
class RunMeters
{
public:
    RunMeters()
    {
        if (auto *application = dynamic_cast<EventTimingApplication *>(QCoreApplication::instance()))
            application->startRecording();
        m_stall.start();
        m_processor.start();
        m_wall.start();
    }
    // Tells on the error output where in the run the longest stall ended.
    std::tuple<double, double, double> finish(const char *what)
    {
        const double seconds = double(m_wall.nsecsElapsed()) / 1e9;
        const double cpu = m_processor.percent();
        const double stall = m_stall.stop();
        std::fprintf(stderr,
                     "%s: longest stall %.1f ms (on the processor %.1f ms, waiting for a core %.1f ms, %ld waits, %ld "
                     "preemptions), ended %.2f s into %.2f s; longest time on the processor between two ticks %.1f ms\n",
                     what, stall, m_stall.longestProcessorMs(), m_stall.longestQueuedMs(), m_stall.longestWaits(),
                     m_stall.longestPreemptions(),
                     m_stall.longestEnd() / 1000, seconds, m_stall.longestOnProcessorMs());
        if (auto *application = dynamic_cast<EventTimingApplication *>(QCoreApplication::instance()))
            application->stopRecording(what);
        return {stall, cpu, seconds};
    }

private:
    StallMeter m_stall;
    ProcessorShare m_processor;
    QElapsedTimer m_wall;
};

struct Figures
{
    std::vector<double> restCpu, backupStall, backupCpu, backupSeconds, restoreStall, restoreCpu, restoreSeconds;
};

// The application over the real coordinator, with a plan of the tree to two new repositories.
class Application
{
public:
    Application(const QString &tree, const QString &scratch)
        : m_harness(std::make_shared<ResticEngine>(resticPath))
        , m_scratch(scratch)
    {
        const RepositorySecrets secrets{password, {}, {}, {}, {}};
        for (const QString &name : {QStringLiteral("First drive"), QStringLiteral("Second drive")}) {
            const QString repository = scratch + QLatin1Char('/') + name.section(QLatin1Char(' '), 0, 0);
            m_locations.append(m_harness.coordinator().createStorageLocation(name, RepositoryBackend::local(repository),
                                                                            secrets));
        }
        m_plan = m_harness.addPlan(QStringLiteral("Many files"), {m_locations[0].id, m_locations[1].id}, {tree});
        // Started by the benchmark alone: a scheduled plan would catch up at launch.
        m_plan.schedule = PlanSchedule::manual;
        m_harness.storePlan(m_plan);

        HalvetAppDelegate::Options options;
        options.coordinator = std::shared_ptr<CoordinatorService>(std::shared_ptr<void>(), &m_harness.coordinator());
        options.askUser = [](const QuitGuard::Alert &) { return QuitGuard::Answer::keepRunning; };
        options.makeViewModel = [this](std::shared_ptr<CoordinatorService> coordinator) {
            return m_environment.makeViewModel(std::move(coordinator), [](BackupWorkbenchViewModel::Dependencies &dependencies) {
                dependencies.clock = std::make_shared<SystemClock>();
            });
        };
        m_delegate = std::make_unique<HalvetAppDelegate>(std::move(options));
        m_delegate->applicationDidFinishLaunching();
        if (!waitFor([&] { return viewModel().hasBootstrapped() && viewModel().workspace().workspaceState().plans.size() == 1; }, 60000))
            throw std::runtime_error("the application did not start");
        viewModel().navigation().selectSidebar(SidebarSelection::plan(m_plan.id));
        waitInEventLoop([] { return false; }, 500);
    }

    BackupWorkbenchViewModel &viewModel() { return m_delegate->viewModel(); }

    // The processor share over three seconds at rest on the plan's page, the meters running: what
    // the measurement and an idle application cost by themselves.
    double atRest()
    {
        RunMeters meters;
        waitFor([] { return false; }, 3000);
        return std::get<1>(meters.finish("at rest"));
    }

    // The stall, the processor share and the seconds of a backup of the plan.
    std::tuple<double, double, double> backUp()
    {
        RunMeters meters;
        if (!viewModel().backups().startBackup(m_plan.id, true))
            throw std::runtime_error(QStringLiteral("the backup did not start (backing up %1, checking %2, pruning %3)")
                                         .arg(viewModel().backups().isBackingUp())
                                         .arg(viewModel().maintenance().isCheckingIntegrity())
                                         .arg(viewModel().maintenance().isApplyingRetentionPrune())
                                         .toStdString());
        if (!waitFor([&] { return !viewModel().backups().isBackingUp(); }))
            throw std::runtime_error("the backup did not end");
        const auto figures = meters.finish("backup");
        if (const QString error = viewModel().backups().lastBackupErrorByPlanID().value(m_plan.id); !error.isEmpty())
            throw std::runtime_error("the backup failed: " + error.toStdString());
        return figures;
    }

    // The stall, the processor share and the seconds of a restore of the newest snapshot of the
    // first repository into a new folder.
    std::tuple<double, double, double> restore()
    {
        viewModel().browser().openRestoreBrowser(m_locations[0].id);
        if (!waitFor([&] {
                return !viewModel().browser().isLoadingSnapshots() && !viewModel().browser().isLoadingNodes() && !viewModel().browser().snapshots().isEmpty()
                    && !viewModel().browser().directoryNodes().isEmpty();
            }, 60000))
            throw std::runtime_error("the browser did not list the snapshot");
        waitInEventLoop([] { return false; }, 300);
        const QString target = m_scratch + QStringLiteral("/restored");
        QDir().mkpath(target);
        viewModel().restores().chooseRestoreConflictPolicy(RestoreOverwriteBehavior::overwriteAlways);
        m_environment.filePanels->answerNext(target);

        RunMeters meters;
        viewModel().restores().restoreEntireSnapshotWithPanel();
        if (!waitFor([&] { return viewModel().restores().isRestoring(); }, 10000))
            throw std::runtime_error("the restore did not start");
        if (!waitFor([&] { return !viewModel().restores().isRestoring(); }))
            throw std::runtime_error("the restore did not end");
        const auto figures = meters.finish("restore");
        if (viewModel().activity().activeErrorMessage())
            throw std::runtime_error("the restore failed: " + viewModel().activity().activeErrorMessage()->toStdString());
        return figures;
    }

private:
    test::CoordinatorHarness m_harness;
    test::ViewModelEnvironment m_environment;
    QString m_scratch;
    QList<RepositoryProfile> m_locations;
    BackupPlan m_plan;
    std::unique_ptr<HalvetAppDelegate> m_delegate;
};

void run(qint64 files, int runs)
{
    const QString tree = prepareTree(files);
    Figures figures;
    for (int index = 0; index < runs; ++index) {
        std::fprintf(stderr, "run %d of %d\n", index + 1, runs);
        const QString scratch = QStringLiteral(HALVET_BENCH_DATA_DIR "/busy-run");
        QDir(scratch).removeRecursively();
        QDir().mkpath(scratch);
        {
            Application application(tree, scratch);
            figures.restCpu.push_back(application.atRest());
            const auto [backupStall, backupCpu, backupSeconds] = application.backUp();
            figures.backupStall.push_back(backupStall);
            figures.backupCpu.push_back(backupCpu);
            figures.backupSeconds.push_back(backupSeconds);
            const auto [restoreStall, restoreCpu, restoreSeconds] = application.restore();
            figures.restoreStall.push_back(restoreStall);
            figures.restoreCpu.push_back(restoreCpu);
            figures.restoreSeconds.push_back(restoreSeconds);
        }
        QDir(scratch).removeRecursively();
    }
    std::printf("\n%lld small files, %d runs: median (worst run)\n", static_cast<long long>(files), runs);
    std::printf("  at rest, meters running      processor %5.1f %% of a core (%5.1f)\n", median(figures.restCpu),
                worst(figures.restCpu));
    std::printf("  backup to two repositories   %6.1f s   longest GUI-thread stall %6.1f ms (%6.1f, goal <= 16)   "
                "processor %5.1f %% of a core (%5.1f, goal <= 5)\n",
                median(figures.backupSeconds), median(figures.backupStall), worst(figures.backupStall),
                median(figures.backupCpu), worst(figures.backupCpu));
    std::printf("  restore of the snapshot      %6.1f s   longest GUI-thread stall %6.1f ms (%6.1f, goal <= 16)   "
                "processor %5.1f %% of a core (%5.1f, goal <= 5)\n",
                median(figures.restoreSeconds), median(figures.restoreStall), worst(figures.restoreStall),
                median(figures.restoreCpu), worst(figures.restoreCpu));
    const char *name = "busy_screens";
    printFigure(name, "at rest, meters running: processor", median(figures.restCpu), "%");
    printFigure(name, "backup: longest GUI-thread stall", median(figures.backupStall), "ms", 16);
    printFigure(name, "backup: processor", median(figures.backupCpu), "%", 5);
    printFigure(name, "restore: longest GUI-thread stall", median(figures.restoreStall), "ms", 16);
    printFigure(name, "restore: processor", median(figures.restoreCpu), "%", 5);
}

} // namespace
} // namespace halvet::bench

int main(int argc, char **argv)
{
    using namespace halvet::bench;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    EventTimingApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    halvet::QmlEngineSetup::prepareApplication();

    qint64 files = 100000;
    int runs = 3;
    resticPath = defaultResticPath();
    for (int index = 1; index < argc; ++index) {
        const QString argument = QString::fromLocal8Bit(argv[index]);
        if (const auto value = optionValue(argument, "--files"))
            files = std::max<qint64>(1000, value->toLongLong());
        else if (const auto value = optionValue(argument, "--runs"))
            runs = std::max(1, value->toInt());
        else if (const auto value = optionValue(argument, "--restic"))
            resticPath = *value;
    }
    qputenv("HALVET_RESTIC_PATH", resticPath.toLocal8Bit());
    return exitCodeOf([&] {
        run(files, runs);
    });
}
