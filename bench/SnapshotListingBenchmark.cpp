// The snapshot browser's recursive listing through the engine, against restic's own
// "ls --json --recursive" of the same snapshot written to /dev/null and into a pipe that is read
// and thrown away (what any reader of restic's output pays), and the memory the engine holds per
// listed node.
//
//   bench_snapshot_listing [--files=N | --million] [--restic=PATH] [Google Benchmark flags]
//
// The repository (N empty files in nested folders, one snapshot; N = 100,000 by default) is built
// once under build/bench-data and reused by later runs. Its names are mostly distinct, as in a
// real home folder: the cost of ordering a listing grows with the number of distinct names.

#include "Engine/EngineConnection.h"
#include "Engine/ResticEngine.h"
#include "Engine/ResticEngineError.h"
#include "Engine/ResticProcessRunner.h"
#include "BenchmarkChild.h"
#include "BenchmarkMain.h"
#include "HeapCounter.h"
#include "NameDice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSet>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace halvet::bench {
namespace {

const QString password = QStringLiteral("benchmark-password");

struct Dataset
{
    QString folder;
    QString source;
    QString repository;
    QString cache;
    QString passwordFile;
    QString snapshotID;
    qint64 files = 0;
};

QString resticPath;
Dataset dataset;

// Folders of 100 files, ten to a group folder, both with names of their own; a name that is
// already in its folder gets a number.
void createTree(const QString &source, qint64 files)
{
    NameDice dice;
    QString groupFolder;
    QString folder;
    QSet<QString> namesInFolder;
    for (qint64 index = 0; index < files; ++index) {
        if (index % 1000 == 0) {
            groupFolder = QStringLiteral("%1/%2 %3 %4")
                              .arg(source, capitalised(dice.pick(nouns)), dice.pick(adjectives))
                              .arg(index / 1000);
        }
        if (index % 100 == 0) {
            folder = QStringLiteral("%1/%2-%3 %4")
                         .arg(groupFolder, dice.pick(verbs), dice.pick(nouns))
                         .arg(dice.below(10000));
            QDir().mkpath(folder);
            namesInFolder.clear();
        }
        QString name = fileName(dice);
        for (int copy = 2; namesInFolder.contains(name); ++copy)
            name = QStringLiteral("%1 %2").arg(copy).arg(name);
        namesInFolder.insert(name);
        createEmptyFile(folder + QLatin1Char('/') + name);
    }
}

ResticProcessRunner::CommandOutput runRestic(const QStringList &arguments)
{
    const ResticProcessRunner::Environment environment{{QStringLiteral("RESTIC_PASSWORD_FILE"), dataset.passwordFile},
                                                       {QStringLiteral("RESTIC_REPOSITORY"), dataset.repository},
                                                       {QStringLiteral("RESTIC_CACHE_DIR"), dataset.cache}};
    return ResticProcessRunner().run(resticPath, arguments, environment, dataset.repository, {0}, {password});
}

void prepareDataset(qint64 files)
{
    dataset.files = files;
    dataset.folder = QStringLiteral(HALVET_BENCH_DATA_DIR "/listing-named-%1").arg(files);
    dataset.source = dataset.folder + QStringLiteral("/src");
    dataset.repository = dataset.folder + QStringLiteral("/repo");
    dataset.cache = dataset.folder + QStringLiteral("/cache");
    dataset.passwordFile = dataset.folder + QStringLiteral("/password");
    const QString ready = dataset.folder + QStringLiteral("/snapshot-id");

    QFile readyFile(ready);
    if (readyFile.open(QIODevice::ReadOnly)) {
        dataset.snapshotID = QString::fromUtf8(readyFile.readAll()).trimmed();
        if (!dataset.snapshotID.isEmpty())
            return;
    }
    std::fprintf(stderr, "Building the benchmark repository with %lld files in %s ...\n", static_cast<long long>(files),
                 qPrintable(dataset.folder));
    QDir(dataset.folder).removeRecursively();
    QDir().mkpath(dataset.source);
    writeText(dataset.passwordFile, password.toUtf8());
    QFile::setPermissions(dataset.passwordFile, QFile::ReadOwner | QFile::WriteOwner);
    createTree(dataset.source, files);
    runRestic({QStringLiteral("init"), QStringLiteral("-q")});
    runRestic({QStringLiteral("backup"), QStringLiteral("-q"), QStringLiteral("--"), dataset.source});
    const QList<ResticSnapshot> snapshots =
        ResticEngine(resticPath).listSnapshots(EngineConnection::local(dataset.repository, password, dataset.cache));
    if (snapshots.size() != 1)
        throw std::runtime_error("the benchmark repository should hold one snapshot");
    dataset.snapshotID = snapshots.first().id;
    writeText(ready, dataset.snapshotID.toUtf8());
}

EngineConnection connection()
{
    return EngineConnection::local(dataset.repository, password, dataset.cache);
}

// restic with the engine's own listing arguments.
QStringList resticListArguments()
{
    return {QStringLiteral("-r"), dataset.repository, QStringLiteral("--password-file"), dataset.passwordFile,
            QStringLiteral("--no-lock"), QStringLiteral("--cache-dir"), dataset.cache, QStringLiteral("ls"),
            QStringLiteral("--json"), QStringLiteral("--recursive"), QStringLiteral("--"), dataset.snapshotID};
}

// restic's listing with standard output into /dev/null.
void resticListToDevNull()
{
    runChild(resticPath, resticListArguments(), ChildOutput::devNull);
}

// The same, with standard output into a pipe that this thread drains and throws away: the floor
// for any reader of restic's output, which the engine gets through a pipe.
void resticListThroughPipe()
{
    runChild(resticPath, resticListArguments(), ChildOutput::drainedPipe);
}

void BM_ResticLsThroughPipe(benchmark::State &state)
{
    for (auto _ : state)
        resticListThroughPipe();
    state.counters["nodes"] = static_cast<double>(dataset.files);
}

void BM_ResticLsToDevNull(benchmark::State &state)
{
    for (auto _ : state)
        resticListToDevNull();
    state.counters["nodes"] = static_cast<double>(dataset.files);
}

void BM_EngineRecursiveListing(benchmark::State &state)
{
    ResticEngine engine(resticPath);
    qsizetype count = 0;
    for (auto _ : state) {
        QList<ResticNode> nodes = engine.listSnapshotDirectory(connection(), dataset.snapshotID, std::nullopt, true);
        count = nodes.size();
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["nodes"] = static_cast<double>(count);
}

// One listing with its memory measured: the heap's peak while the engine works and what the
// returned list still holds, both per node.
void measureMemory()
{
    ResticEngine engine(resticPath);
    const std::size_t heapBefore = HeapCounter::liveBytes();
    HeapCounter::resetPeak();
    QList<ResticNode> nodes = engine.listSnapshotDirectory(connection(), dataset.snapshotID, std::nullopt, true);
    const std::size_t heapPeak = HeapCounter::peakBytes();
    const std::size_t heapHeld = HeapCounter::liveBytes();
    const double count = static_cast<double>(std::max<qsizetype>(1, nodes.size()));
    qint64 pathCharacters = 0;
    for (const ResticNode &node : std::as_const(nodes))
        pathCharacters += node.path.size();

    std::printf("\nMemory of one engine listing (%lld nodes, average path %.1f characters, sizeof(ResticNode) %zu bytes):\n",
                static_cast<long long>(nodes.size()), static_cast<double>(pathCharacters) / count, sizeof(ResticNode));
    std::printf("  heap peak during the call   %8.1f bytes per node\n", static_cast<double>(heapPeak - heapBefore) / count);
    std::printf("  heap held by the result     %8.1f bytes per node\n", static_cast<double>(heapHeld - heapBefore) / count);
}

// Prints the runs as the console does and keeps the median wall times for the ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> medians;
};

} // namespace
} // namespace halvet::bench

int main(int argc, char **argv)
{
    using namespace halvet::bench;
    QCoreApplication application(argc, argv);

    qint64 files = 100000;
    resticPath = defaultResticPath();
    std::vector<char *> benchmarkArguments{argv[0]};
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    benchmarkArguments.push_back(interleaving);
    for (int index = 1; index < argc; ++index) {
        const QString argument = QString::fromLocal8Bit(argv[index]);
        if (argument == QLatin1String("--million"))
            files = 1000000;
        else if (const auto value = optionValue(argument, "--files"))
            files = value->toLongLong();
        else if (const auto value = optionValue(argument, "--restic"))
            resticPath = *value;
        else
            benchmarkArguments.push_back(argv[index]);
    }
    int benchmarkCount = static_cast<int>(benchmarkArguments.size());

    const int failed = exitCodeOf([&] {
        prepareDataset(files);
    });
    if (failed != 0)
        return failed;

    const int iterations = files >= 1000000 ? 1 : 2;
    benchmark::RegisterBenchmark("ResticLsToDevNull", BM_ResticLsToDevNull)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations)->Repetitions(5);
    benchmark::RegisterBenchmark("ResticLsThroughPipe", BM_ResticLsThroughPipe)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations)->Repetitions(5);
    benchmark::RegisterBenchmark("EngineRecursiveListing", BM_EngineRecursiveListing)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(iterations)->Repetitions(5);
    benchmark::Initialize(&benchmarkCount, benchmarkArguments.data());

    // One warm-up run of each: restic's cache and the file-system caches are filled.
    resticListToDevNull();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double restic = reporter.medians["ResticLsToDevNull"];
    const double engine = reporter.medians["EngineRecursiveListing"];
    const double pipe = reporter.medians["ResticLsThroughPipe"];
    if (restic > 0 && engine > 0)
        std::printf("\nWall-time ratio engine / restic ls into /dev/null (medians): %.3f (goal <= 1.10)\n", engine / restic);
    if (pipe > 0 && engine > 0)
        std::printf("Wall-time ratio engine / restic ls into a drained pipe (medians): %.3f\n", engine / pipe);
    if (restic > 0 && engine > 0)
        printFigure("snapshot_listing", "engine listing, ratio to restic ls > /dev/null", engine / restic, "x", 1.10);
    if (pipe > 0 && engine > 0)
        printFigure("snapshot_listing", "engine listing, ratio to restic ls | pipe", engine / pipe, "x");
    measureMemory();
    return 0;
}
