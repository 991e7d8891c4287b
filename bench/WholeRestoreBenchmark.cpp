// A whole snapshot restored with Skip Existing onto the tree it came from, through the engine,
// against restic's own "restic restore --overwrite never" of the same snapshot onto the same tree:
// the wall times of both, and how long the engine's restore takes to its first progress (and to
// the first that counts files, restic's own).
//
//   bench_whole_restore [--files=N] [--runs=N] [--restic=PATH]
//
// The repository (N small files in nested folders, one snapshot; N = 200,000 by default) and the
// tree restored from it once are built under build/bench-data and reused by later runs. The runs
// of restic and of the engine alternate (which goes first alternates too), so that a machine that
// grows busier or quieter meanwhile weighs on both alike; the figures are the medians.

#include "Engine/EngineConnection.h"
#include "Engine/ResticEngine.h"
#include "Engine/ResticProcessRunner.h"
#include "BenchmarkChild.h"
#include "BenchmarkMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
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
    QString target;
    QString snapshotID;
};

QString resticPath;
Dataset dataset;

// Folders of 100 files, ten to a group folder.
void createTree(const QString &source, qint64 files)
{
    QString folder;
    for (qint64 index = 0; index < files; ++index) {
        if (index % 100 == 0) {
            folder = QStringLiteral("%1/group %2/folder %3").arg(source).arg(index / 1000).arg(index / 100 % 10);
            QDir().mkpath(folder);
        }
        writeText(QStringLiteral("%1/file %2.txt").arg(folder).arg(index), QByteArray::number(index));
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
    dataset.folder = QStringLiteral(HALVET_BENCH_DATA_DIR "/whole-restore-%1").arg(files);
    dataset.source = dataset.folder + QStringLiteral("/src");
    dataset.repository = dataset.folder + QStringLiteral("/repo");
    dataset.cache = dataset.folder + QStringLiteral("/cache");
    dataset.passwordFile = dataset.folder + QStringLiteral("/password");
    dataset.target = dataset.folder + QStringLiteral("/target");
    const QString ready = dataset.folder + QStringLiteral("/snapshot-id");

    QFile readyFile(ready);
    if (readyFile.open(QIODevice::ReadOnly)) {
        dataset.snapshotID = QString::fromUtf8(readyFile.readAll()).trimmed();
        if (!dataset.snapshotID.isEmpty())
            return;
    }
    std::fprintf(stderr, "Building the benchmark repository and tree with %lld files in %s ...\n",
                 static_cast<long long>(files), qPrintable(dataset.folder));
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
    // The existing tree that every run restores onto.
    runRestic({QStringLiteral("restore"), QStringLiteral("-q"), QStringLiteral("--target"), dataset.target,
               QStringLiteral("--"), dataset.snapshotID});
    writeText(ready, dataset.snapshotID.toUtf8());
}

double resticRestore()
{
    QElapsedTimer timer;
    timer.start();
    runChild(resticPath,
             {QStringLiteral("-r"), dataset.repository, QStringLiteral("--password-file"), dataset.passwordFile,
              QStringLiteral("--cache-dir"), dataset.cache, QStringLiteral("restore"), QStringLiteral("--overwrite"),
              QStringLiteral("never"), QStringLiteral("--target"), dataset.target, QStringLiteral("--"), dataset.snapshotID},
             ChildOutput::devNull);
    return double(timer.nsecsElapsed()) / 1e9;
}

struct EngineRun
{
    double seconds = 0;
    double firstProgress = -1;
    double firstCount = -1; // the first progress that counts files: restic's own
};

EngineRun engineRestore()
{
    ResticEngine engine(resticPath);
    QElapsedTimer timer;
    timer.start();
    EngineRun run;
    auto stream = engine.restore(EngineConnection::local(dataset.repository, password, dataset.cache), dataset.snapshotID, {},
                                 dataset.target, RestoreOverwriteBehavior::skipExisting);
    while (const std::optional<RestoreProgressEvent> event = stream.next()) {
        const auto *status = event->as<RestoreProgressEvent::Status>();
        if (run.firstProgress < 0 && status)
            run.firstProgress = double(timer.nsecsElapsed()) / 1e9;
        if (run.firstCount < 0 && status && status->event.totalFiles)
            run.firstCount = double(timer.nsecsElapsed()) / 1e9;
    }
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace
} // namespace halvet::bench

int main(int argc, char **argv)
{
    using namespace halvet::bench;
    QCoreApplication application(argc, argv);

    qint64 files = 200000;
    int runs = 5;
    resticPath = defaultResticPath();
    for (int index = 1; index < argc; ++index) {
        const QString argument = QString::fromLocal8Bit(argv[index]);
        if (const auto value = optionValue(argument, "--files"))
            files = value->toLongLong();
        else if (const auto value = optionValue(argument, "--runs"))
            runs = std::max(1, value->toInt());
        else if (const auto value = optionValue(argument, "--restic"))
            resticPath = *value;
        else {
            std::fprintf(stderr, "unknown argument %s\n", argv[index]);
            return 2;
        }
    }

    return exitCodeOf([&] {
        prepareDataset(files);
        // One warm-up run: restic's cache and the file-system caches are filled.
        resticRestore();
        std::vector<double> restic;
        std::vector<double> engine;
        std::vector<double> firstProgress;
        std::vector<double> firstCount;
        for (int run = 0; run < runs; ++run) {
            const auto engineRun = [&] {
                const EngineRun measured = engineRestore();
                engine.push_back(measured.seconds);
                firstProgress.push_back(measured.firstProgress);
                firstCount.push_back(measured.firstCount);
            };
            if (run % 2 == 0) {
                restic.push_back(resticRestore());
                engineRun();
            } else {
                engineRun();
                restic.push_back(resticRestore());
            }
            std::printf("run %d: restic %.3f s, engine %.3f s, engine's first progress after %.3f s, its first count of "
                        "files after %.3f s\n",
                        run + 1, restic.back(), engine.back(), firstProgress.back(), firstCount.back());
            std::fflush(stdout);
        }
        const double resticMedian = median(restic);
        const double engineMedian = median(engine);
        std::printf("\n%lld files restored onto themselves, medians of %d runs: restic %.3f s, engine %.3f s\n",
                    static_cast<long long>(files), runs, resticMedian, engineMedian);
        printFigure("whole_restore", "engine restore onto a tree, ratio to restic's", engineMedian / resticMedian, "x", 1.2);
        printFigure("whole_restore", "engine's first progress", median(firstProgress), "s", 1.0);
        printFigure("whole_restore", "engine's first count of files (restic's)", median(firstCount), "s");
        printFigure("whole_restore", "engine restore onto a tree", engineMedian, "s");
        printFigure("whole_restore", "restic restore --overwrite never", resticMedian, "s");
    });
}
