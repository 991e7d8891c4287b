// The snapshot browser on a big folder, end to end: the real view model over the real coordinator
// and restic, the browser's states and its views in an offscreen window.
//
//   bench_folder_browsing [--entries=N] [--runs=N] [--no-views] [--restic=PATH]
//
// It measures, in the same run and interleaved:
// - opening a folder of N entries (100,000 by default): from the click on its Open button to its
//   rows being in the folder list's model, against `restic ls --json <snapshot> <folder>` of the
//   same snapshot into a pipe that is read and thrown away; and the longest time the GUI thread
//   was kept from its event loop meanwhile (a timer that should fire every 2 ms);
// - the same folder opened again after going up: from the listings kept of the open snapshot;
// - the version history of a file over 15 snapshots (from the click on Compare to the versions
//   listed) against one listing of the file's folder.
//
// --no-views leaves the window out: the view model and the browser's states alone.
//
// The repository (the big folder and a small one, backed up once, then the small folder 15 times
// with its file changed in between) is built once under build/bench-data and reused later.

#include "BenchmarkChild.h"
#include "BenchmarkMain.h"
#include "GuiThreadMeters.h"
#include "NameDice.h"

#include "Support/Views/PartsOf.h"
#include "Support/CoordinatorHarness.h"
#include "Support/Views/SnapshotBrowserGallery.h"
#include "Support/Views/ViewHarness.h"
#include "Support/ViewModelFixture.h"

#include "Engine/ResticEngine.h"
#include "Engine/ResticEngineError.h"
#include "Engine/ResticProcessRunner.h"
#include "Views/Browser/SnapshotBrowserScreenState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace halvet::bench {
namespace {

const QString password = QStringLiteral("benchmark-password");
constexpr int historySnapshots = 15;

struct Dataset
{
    QString folder;
    QString source;
    QString bigFolder;   // the folder of many entries
    QString smallFolder; // the folder of the file whose versions are listed
    QString repository;
    QString passwordFile;
    QString bigSnapshotID;
    QString newestSnapshotID;
    qint64 entries = 0;
};

QString resticPath;
Dataset dataset;
bool withViews = true;

ResticProcessRunner::CommandOutput runRestic(const QStringList &arguments)
{
    const ResticProcessRunner::Environment environment{{QStringLiteral("RESTIC_PASSWORD_FILE"), dataset.passwordFile},
                                                       {QStringLiteral("RESTIC_REPOSITORY"), dataset.repository},
                                                       {QStringLiteral("RESTIC_CACHE_DIR"),
                                                        dataset.folder + QStringLiteral("/cache")}};
    return ResticProcessRunner().run(resticPath, arguments, environment, dataset.repository, {0}, {password});
}

// The snapshot made by a backup of the path at the time.
QString backUp(const QString &path, const QDateTime &time)
{
    const auto output = runRestic({QStringLiteral("backup"), QStringLiteral("--json"), QStringLiteral("-q"),
                                   QStringLiteral("--time"), time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                   QStringLiteral("--"), path});
    for (const QByteArray &line : output.stdout.split('\n')) {
        if (line.contains("\"summary\"")) {
            const qsizetype at = line.indexOf("\"snapshot_id\":\"");
            if (at >= 0)
                return QString::fromUtf8(line.mid(at + 15, 64));
        }
    }
    throw std::runtime_error("restic backup printed no snapshot");
}

// N empty files with mostly distinct names; a name already there gets the next free number.
void createBigFolder(const QString &folder, qint64 entries)
{
    QDir().mkpath(folder);
    NameDice dice;
    QSet<QString> names;
    QHash<QString, int> copies;
    for (qint64 index = 0; index < entries; ++index) {
        const QString base = fileName(dice);
        QString name = base;
        while (names.contains(name))
            name = QStringLiteral("%1 %2").arg(++copies[base] + 1).arg(base);
        names.insert(name);
        createEmptyFile(folder + QLatin1Char('/') + name);
    }
}

void prepareDataset(qint64 entries)
{
    dataset.entries = entries;
    dataset.folder = QStringLiteral(HALVET_BENCH_DATA_DIR "/folder-%1").arg(entries);
    dataset.source = dataset.folder + QStringLiteral("/src");
    dataset.bigFolder = dataset.source + QStringLiteral("/big");
    dataset.smallFolder = dataset.source + QStringLiteral("/docs");
    dataset.repository = dataset.folder + QStringLiteral("/repo");
    dataset.passwordFile = dataset.folder + QStringLiteral("/password");
    const QString ready = dataset.folder + QStringLiteral("/snapshot-ids");

    QFile readyFile(ready);
    if (readyFile.open(QIODevice::ReadOnly)) {
        const QStringList ids = QString::fromUtf8(readyFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (ids.size() == 2) {
            dataset.bigSnapshotID = ids[0];
            dataset.newestSnapshotID = ids[1];
            return;
        }
    }
    std::fprintf(stderr, "Building the benchmark repository with a folder of %lld entries in %s ...\n",
                 static_cast<long long>(entries), qPrintable(dataset.folder));
    QDir(dataset.folder).removeRecursively();
    QDir().mkpath(dataset.smallFolder);
    writeText(dataset.passwordFile, password.toUtf8());
    QFile::setPermissions(dataset.passwordFile, QFile::ReadOwner | QFile::WriteOwner);
    createBigFolder(dataset.bigFolder, entries);
    for (int index = 0; index < 40; ++index)
        writeText(QStringLiteral("%1/other-%2.txt").arg(dataset.smallFolder).arg(index), "other\n");
    writeText(dataset.smallFolder + QStringLiteral("/notes.txt"), "version 0\n");
    runRestic({QStringLiteral("init"), QStringLiteral("-q")});
    const QDateTime start(QDate(2026, 1, 1), QTime(12, 0));
    dataset.bigSnapshotID = backUp(dataset.source, start);
    for (int index = 1; index <= historySnapshots; ++index) {
        if (index % 2 == 0)
            writeText(dataset.smallFolder + QStringLiteral("/notes.txt"), QStringLiteral("version %1\n").arg(index).toUtf8());
        dataset.newestSnapshotID = backUp(dataset.smallFolder, start.addDays(index));
    }
    writeText(ready, (dataset.bigSnapshotID + QLatin1Char('\n') + dataset.newestSnapshotID).toUtf8());
}

// `restic ls --json <snapshot> <folder>` with the engine's repository options, its output read
// from a pipe and thrown away; the wall time in milliseconds.
double resticListing(const QString &cacheDirectory, const QString &snapshotID, const QString &folder)
{
    const QStringList arguments{QStringLiteral("-r"), dataset.repository, QStringLiteral("--password-file"),
                                dataset.passwordFile, QStringLiteral("--no-lock"), QStringLiteral("--cache-dir"),
                                cacheDirectory, QStringLiteral("ls"), QStringLiteral("--json"), QStringLiteral("--"),
                                snapshotID, folder};
    QElapsedTimer timer;
    timer.start();
    runChild(resticPath, arguments, ChildOutput::drainedPipe);
    return double(timer.nsecsElapsed()) / 1e6;
}

// Waits in the event loop, looking every millisecond: the time until the condition holds is one
// of the figures.
bool waitFor(const std::function<bool()> &condition, int milliseconds = 300000)
{
    return waitInEventLoop(condition, milliseconds, 1);
}

struct Figures
{
    std::vector<double> resticLs, browserOpen, stall, reopen, reopenStall, versionListing, versionHistory;
};

// The browser, shown, with the view model on the real coordinator.
class Browser
{
public:
    Browser()
        : m_harness(std::make_shared<ResticEngine>(resticPath))
        , m_views(AppLanguage::en, AppAppearance::light)
    {
        m_location = m_harness.addLocation(QStringLiteral("Bench"), RepositoryBackend::local(dataset.repository),
                                           RepositorySecrets{password, {}, {}, {}, {}});
        const std::shared_ptr<CoordinatorService> borrowed(std::shared_ptr<void>(), &m_harness.coordinator());
        m_viewModel = m_environment.makeViewModel(borrowed);
        m_viewModel->settings().setAppLanguage(AppLanguage::en);
        test::await(m_viewModel->workspace().reloadWorkspace());
        m_screen
            = std::make_unique<SnapshotBrowserScreenState>(test::partsOf<SnapshotBrowserScreenState>(*m_viewModel));
        if (!withViews)
            return;
        const auto object = [](QObject *o) { return QVariant::fromValue(o); };
        m_window = m_views.loadWindowFromText(test::SnapshotBrowserGallery::windowQml(),
                                              {{QStringLiteral("browserState"), object(m_screen->browser())},
                                               {QStringLiteral("listState"), object(m_screen->list())},
                                               {QStringLiteral("paneState"), object(m_screen->pane())},
                                               {QStringLiteral("barState"), object(m_screen->bar())},
                                               {QStringLiteral("inspectorState"), object(m_screen->inspector())}});
        if (!m_window || !m_views.show(m_window))
            throw std::runtime_error("the browser does not show");
    }
    ~Browser()
    {
        delete m_window;
        for (const QString &warning : m_views.takeWarnings())
            std::fprintf(stderr, "QML warning: %s\n", qPrintable(warning));
    }

    QString cacheDirectory() const { return m_harness.cacheDirectory(); }

    // Opens the browser afresh (nothing kept of earlier listings) and waits until it has listed
    // the newest snapshot's first folder.
    void open()
    {
        m_viewModel->browser().openRestoreBrowser(m_location.id);
        if (!waitFor([&] {
                return idle() && !m_viewModel->browser().directoryNodes().isEmpty()
                    && m_screen->pane()->nodes()->nodes() == m_viewModel->browser().directoryNodes();
            }))
            throw std::runtime_error("the browser did not list the newest snapshot");
    }

    // Picks the snapshot with the big folder and waits for its first folder (the source).
    void pickBigSnapshot()
    {
        m_screen->list()->pick(dataset.bigSnapshotID);
        if (!waitFor([&] { return idle() && m_viewModel->browser().currentDirectoryPath() == dataset.source && rowFor(dataset.bigFolder) >= 0; }))
            throw std::runtime_error("the big snapshot's source was not listed");
    }

    // Clicks Open on the big folder's row; the milliseconds until its rows are in the model, and
    // the longest stall of the GUI thread meanwhile (and for a moment after).
    std::pair<double, double> openBigFolder(const char *what)
    {
        DirectoryNodeListModel *model = m_screen->pane()->nodes();
        auto *application = static_cast<EventTimingApplication *>(QCoreApplication::instance());
        application->startRecording();
        StallMeter stall;
        QElapsedTimer timer;
        stall.start();
        timer.start();
        m_screen->pane()->openRow(rowFor(dataset.bigFolder));
        if (!waitFor([&] { return model->count() == dataset.entries && model->nodes().first().path.startsWith(dataset.bigFolder); }))
            throw std::runtime_error("the big folder's rows did not arrive");
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        waitInEventLoop([] { return false; }, 300);
        const double longest = stall.stop();
        std::fprintf(stderr, "%s: rows after %.1f ms; longest stall %.1f ms (on the processor %.1f ms), ended at %.1f ms\n",
                     what, elapsed, longest, stall.longestProcessorMs(), stall.longestEnd());
        application->stopRecording(what);
        return {elapsed, longest};
    }

    void goUp()
    {
        m_screen->pane()->goUp();
        if (!waitFor([&] { return idle() && rowFor(dataset.bigFolder) >= 0; }))
            throw std::runtime_error("going up did not list the source");
    }

    // Clicks Compare on the newest snapshot's file; the milliseconds until its versions are there.
    double compareVersions()
    {
        const QString file = dataset.smallFolder + QStringLiteral("/notes.txt");
        const int row = rowFor(file);
        if (row < 0)
            throw std::runtime_error("the file is not listed");
        m_screen->pane()->clickRow(row);
        QElapsedTimer timer;
        timer.start();
        m_screen->inspector()->compare();
        if (!waitFor([&] { return !m_viewModel->browser().isLoadingFileVersions(); }))
            throw std::runtime_error("the version history did not end");
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        if (m_viewModel->browser().fileVersions().size() != historySnapshots)
            throw std::runtime_error("the version history should list 15 versions");
        return elapsed;
    }

private:
    bool idle() const
    {
        return !m_viewModel->browser().isLoadingSnapshots() && !m_viewModel->browser().isLoadingNodes() && !m_viewModel->browser().snapshots().isEmpty();
    }
    int rowFor(const QString &path) const { return m_screen->pane()->nodes()->indexOfPath(path); }

    test::CoordinatorHarness m_harness;
    test::ViewModelEnvironment m_environment;
    test::ViewHarness m_views;
    RepositoryProfile m_location;
    std::unique_ptr<BackupWorkbenchViewModel> m_viewModel;
    std::unique_ptr<SnapshotBrowserScreenState> m_screen;
    QQuickWindow *m_window = nullptr;
};

void run(int runs)
{
    Browser browser;
    const QString cache = browser.cacheDirectory();
    // One warm-up of each: restic's cache and the file-system caches are filled.
    resticListing(cache, dataset.bigSnapshotID, dataset.bigFolder);
    browser.open();
    browser.pickBigSnapshot();
    browser.openBigFolder("warm-up");

    Figures figures;
    for (int index = 0; index < runs; ++index) {
        std::fprintf(stderr, "run %d of %d\n", index + 1, runs);
        figures.resticLs.push_back(resticListing(cache, dataset.bigSnapshotID, dataset.bigFolder));
        browser.open();
        browser.pickBigSnapshot();
        const auto [open, stall] = browser.openBigFolder("open");
        figures.browserOpen.push_back(open);
        figures.stall.push_back(stall);
        browser.goUp();
        const auto [reopen, reopenStall] = browser.openBigFolder("again");
        figures.reopen.push_back(reopen);
        figures.reopenStall.push_back(reopenStall);

        figures.versionListing.push_back(resticListing(cache, dataset.newestSnapshotID, dataset.smallFolder));
        browser.open();
        figures.versionHistory.push_back(browser.compareVersions());
    }

    const double resticLs = median(figures.resticLs);
    const double browserOpen = median(figures.browserOpen);
    const double oneListing = median(figures.versionListing);
    const double history = median(figures.versionHistory);
    std::printf("\nFolder of %lld entries, %d runs, medians:\n", static_cast<long long>(dataset.entries), runs);
    std::printf("  restic ls --json <snapshot> <folder> (drained pipe)   %9.1f ms\n", resticLs);
    std::printf("  browser: Open clicked -> rows in the model            %9.1f ms   ratio %.3f (goal <= 1.05)\n",
                browserOpen, browserOpen / resticLs);
    std::printf("  longest GUI-thread stall while opening                %9.1f ms   (worst run %.1f ms, goal <= 16)\n",
                median(figures.stall), worst(figures.stall));
    std::printf("  browser: the same folder again after Up (kept)        %9.1f ms   (goal <= 50; longest stall %.1f ms, "
                "worst run %.1f ms, goal <= 16)\n",
                median(figures.reopen), median(figures.reopenStall), worst(figures.reopenStall));
    std::printf("\nVersion history over %d snapshots, medians:\n", historySnapshots);
    std::printf("  restic ls --json of the file's folder (one listing)   %9.1f ms\n", oneListing);
    std::printf("  browser: Compare clicked -> versions listed           %9.1f ms   ratio %.3f (goal <= 1.30; worst run %.1f ms)\n",
                history, history / oneListing, worst(figures.versionHistory));

    const char *name = "folder_browsing";
    printFigure(name, "restic ls of the folder (ms)", resticLs, "ms");
    printFigure(name, "Open -> rows, ratio to restic ls", browserOpen / resticLs, "x", 1.05);
    printFigure(name, "Open: longest GUI-thread stall", median(figures.stall), "ms", 16);
    printFigure(name, "the same folder again after Up", median(figures.reopen), "ms", 50);
    printFigure(name, "again after Up: longest stall", median(figures.reopenStall), "ms", 16);
    printFigure(name, "version history, ratio to one listing", history / oneListing, "x", 1.30);
}

} // namespace
} // namespace halvet::bench

int main(int argc, char **argv)
{
    using namespace halvet::bench;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    EventTimingApplication application(argc, argv);

    qint64 entries = 100000;
    int runs = 5;
    resticPath = defaultResticPath();
    for (int index = 1; index < argc; ++index) {
        const QString argument = QString::fromLocal8Bit(argv[index]);
        if (const auto value = optionValue(argument, "--entries"))
            entries = value->toLongLong();
        else if (const auto value = optionValue(argument, "--runs"))
            runs = std::max(1, value->toInt());
        else if (argument == QLatin1String("--no-views"))
            withViews = false;
        else if (const auto value = optionValue(argument, "--restic"))
            resticPath = *value;
    }
    // The view model and restic find restic here.
    qputenv("HALVET_RESTIC_PATH", resticPath.toLocal8Bit());

    return exitCodeOf([&] {
        prepareDataset(entries);
        run(runs);
    });
}
