// The snapshot browser's two long lists on the GUI thread: the snapshot list with years of hourly
// snapshots and a folder of as many entries, in the browser's views in an offscreen window.
//
//   bench_browser_lists [--snapshots=N] [--entries=N] [--runs=N]
//
// It measures, per run, the GUI thread's busy time (the time it did not wait in its event loop)
// from a change of the browser's inputs until the frame that shows it:
// - the first showing of a list of N snapshots (10,000 by default) and a folder of N entries;
// - a pick of another snapshot in the list, scrolled to its middle, and whether the list kept
//   its scroll position;
// - a tick of one entry of the folder list, scrolled to its middle, and the same.

#include "BenchmarkMain.h"
#include "GuiThreadMeters.h"

#include "Support/Views/SnapshotBrowserGallery.h"
#include "Support/Views/ViewHarness.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace halvet::bench {
namespace {

using test::SnapshotBrowserGallery;

ResticSnapshot hourlySnapshot(int index)
{
    ResticSnapshot snapshot;
    snapshot.id = QStringLiteral("%1").arg(index, 64, 16, QLatin1Char('0'));
    snapshot.shortID = snapshot.id.right(8);
    snapshot.time = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC).addSecs(-3600LL * index);
    snapshot.paths = {QStringLiteral("/home/ann")};
    snapshot.summary = ResticSnapshotSummary{};
    snapshot.summary->totalFilesProcessed = 120000 + index;
    return snapshot;
}

ResticNode entry(int index)
{
    ResticNode node;
    node.name = QStringLiteral("photo-%1.jpg").arg(index, 6, 10, QLatin1Char('0'));
    node.path = QStringLiteral("/home/ann/Pictures/") + node.name;
    node.type = QStringLiteral("file");
    node.size = 1000 + index;
    node.mtime = QDateTime(QDate(2025, 5, 14), QTime(9, 41), Qt::UTC);
    return node;
}

class Lists
{
public:
    Lists()
        : m_gallery(SnapshotBrowserGallery::Scene::folder, AppLanguage::en)
        , m_views(AppLanguage::en, AppAppearance::light)
    {
        m_window = m_views.loadWindowFromText(SnapshotBrowserGallery::windowQml(), m_gallery.properties());
        if (!m_window || !m_views.show(m_window))
            throw std::runtime_error("the browser does not show");
        QObject::connect(m_window, &QQuickWindow::frameSwapped, [this] { ++m_frames; });
        m_inputs = m_gallery.list.inputs();
        m_inputs.snapshots.clear();
        m_inputs.selectedSnapshotID.reset();
        m_inputs.directoryNodes.clear();
        m_inputs.selectedNode.reset();
        m_inputs.fileVersions.clear();
        m_inputs.checkedNodePaths.clear();
        m_inputs.currentDirectoryPath = QStringLiteral("/home/ann/Pictures");
        apply();
        waitForFrame();
    }
    ~Lists()
    {
        delete m_window;
        for (const QString &warning : m_views.takeWarnings())
            std::fprintf(stderr, "QML warning: %s\n", qPrintable(warning));
    }

    // The busy milliseconds until the lists show `snapshots` snapshots and `entries` entries.
    double showLists(int snapshots, int entries)
    {
        m_inputs.snapshots.clear();
        m_inputs.directoryNodes.clear();
        apply();
        waitForFrame();
        for (int index = 0; index < snapshots; ++index)
            m_inputs.snapshots.append(hourlySnapshot(index));
        for (int index = 0; index < entries; ++index)
            m_inputs.directoryNodes.append(entry(index));
        m_inputs.selectedSnapshotID = m_inputs.snapshots.first().id;
        m_inputs.checkedNodePaths.clear();
        return measure([&] { apply(); }, [&] {
            return list(QStringLiteral("snapshotList"))->property("count").toInt() == snapshots
                && list(QStringLiteral("nodeList"))->property("count").toInt() == entries;
        });
    }

    // Scrolls both lists to their middles.
    void scrollToMiddles()
    {
        for (const QString &name : {QStringLiteral("snapshotList"), QStringLiteral("nodeList")}) {
            QQuickItem *view = list(name);
            QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, view->property("count").toInt() / 2),
                                      Q_ARG(int, 0));
        }
        waitForFrame();
    }

    // The busy milliseconds of a pick of the snapshot `offset` rows below the middle, and whether
    // the list stayed where it was.
    std::pair<double, bool> pick(int offset)
    {
        QQuickItem *view = list(QStringLiteral("snapshotList"));
        const double before = view->property("contentY").toDouble();
        const QString id = m_inputs.snapshots.at(m_inputs.snapshots.size() / 2 + offset).id;
        const double busy = measure(
            [&] {
                m_inputs.selectedSnapshotID = id;
                apply();
            },
            [] { return true; });
        return {busy, view->property("contentY").toDouble() == before};
    }

    // The busy milliseconds of a tick of the entry `offset` rows below the middle, and whether
    // the folder list stayed where it was.
    std::pair<double, bool> tick(int offset)
    {
        QQuickItem *view = list(QStringLiteral("nodeList"));
        const double before = view->property("contentY").toDouble();
        const QString path = m_inputs.directoryNodes.at(m_inputs.directoryNodes.size() / 2 + offset).path;
        const double busy = measure(
            [&] {
                m_inputs.checkedNodePaths.insert(path);
                apply();
            },
            [] { return true; });
        return {busy, view->property("contentY").toDouble() == before};
    }

private:
    // What the browser's screen does on every change of the view model.
    void apply()
    {
        m_gallery.browser.setInputs(m_inputs);
        m_gallery.list.setInputs(m_inputs);
        m_gallery.pane.setInputs(m_inputs);
        m_gallery.bar.setInputs(m_inputs);
        m_gallery.inspector.setInputs(m_inputs);
    }

    QQuickItem *list(const QString &name) const
    {
        QQuickItem *item = test::ViewHarness::findItem(m_window, name);
        if (!item)
            throw std::runtime_error("a list is missing");
        return item;
    }

    // Runs the change, then the event loop until a frame is on screen after it and `done` holds.
    double measure(const std::function<void()> &change, const std::function<bool()> &done)
    {
        m_busy.start();
        const int frames = m_frames;
        change();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (m_frames > frames && done())
                loop.quit();
        });
        QObject::connect(m_window, &QQuickWindow::frameSwapped, &loop, [&] {
            if (done())
                loop.quit();
        });
        QTimer::singleShot(20000, &loop, [&] { loop.exit(1); });
        poll.start(50);
        if (loop.exec() != 0)
            throw std::runtime_error("no frame came");
        return m_busy.busyMilliseconds();
    }

    void waitForFrame()
    {
        m_window->update();
        measure([] {}, [] { return true; });
    }

    SnapshotBrowserGallery m_gallery;
    test::ViewHarness m_views;
    QQuickWindow *m_window = nullptr;
    SnapshotBrowserInputs m_inputs;
    BusyClock m_busy;
    int m_frames = 0;
};

void run(int snapshots, int entries, int runs)
{
    std::vector<double> firstShowing, picks, ticks;
    bool pickKept = true;
    bool tickKept = true;
    Lists lists;
    lists.showLists(snapshots, entries); // warm-up
    for (int index = 0; index < runs; ++index) {
        std::fprintf(stderr, "run %d of %d\n", index + 1, runs);
        firstShowing.push_back(lists.showLists(snapshots, entries));
        lists.scrollToMiddles();
        for (int offset = 1; offset <= 3; ++offset) {
            const auto [pick, kept] = lists.pick(offset);
            picks.push_back(pick);
            pickKept = pickKept && kept;
            const auto [tick, stayed] = lists.tick(offset);
            ticks.push_back(tick);
            tickKept = tickKept && stayed;
        }
    }
    std::printf("\n%d snapshots and a folder of %d entries, %d runs, GUI-thread busy time until the frame:\n",
                snapshots, entries, runs);
    std::printf("  first showing of both lists        median %7.1f ms   worst %7.1f ms   (goal <= 100)\n",
                median(firstShowing), worst(firstShowing));
    std::printf("  a pick in the snapshot list        median %7.1f ms   worst %7.1f ms   (goal <= 16)  scroll kept: %s\n",
                median(picks), worst(picks), pickKept ? "yes" : "no");
    std::printf("  a tick in the folder list          median %7.1f ms   worst %7.1f ms   (goal <= 16)  scroll kept: %s\n",
                median(ticks), worst(ticks), tickKept ? "yes" : "no");
    printFigure("browser_lists", "first showing of both lists", median(firstShowing), "ms", 100);
    printFigure("browser_lists", "a pick in the snapshot list", median(picks), "ms", 16);
    printFigure("browser_lists", "a tick in the folder list", median(ticks), "ms", 16);
}

} // namespace
} // namespace halvet::bench

int main(int argc, char **argv)
{
    using namespace halvet::bench;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    int snapshots = 10000;
    int entries = 10000;
    int runs = 5;
    for (int index = 1; index < argc; ++index) {
        const QString argument = QString::fromLocal8Bit(argv[index]);
        if (const auto value = optionValue(argument, "--snapshots"))
            snapshots = std::max(10, value->toInt());
        else if (const auto value = optionValue(argument, "--entries"))
            entries = std::max(10, value->toInt());
        else if (const auto value = optionValue(argument, "--runs"))
            runs = std::max(1, value->toInt());
    }
    return exitCodeOf([&] { run(snapshots, entries, runs); });
}
