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
#include "HeapCounter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSet>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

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

void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(text);
}

// A fixed sequence of pseudo-random numbers, so every run builds the same tree.
class NameDice
{
public:
    quint32 below(quint32 bound)
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<quint32>(m_state >> 33) % bound;
    }
    template <std::size_t N>
    QString pick(const char *const (&words)[N])
    {
        return QString::fromUtf8(words[below(N)]);
    }

private:
    quint64 m_state = 0x5eed;
};

const char *const nouns[] = {
    "report", "invoice", "budget", "letter", "notes", "draft", "summary", "contract", "photo", "scan", "receipt",
    "agenda", "minutes", "thesis", "chapter", "slides", "recipe", "itinerary", "manual", "backup", "résumé",
    "Größe", "café", "Übersicht", "tâche", "日本語", "写真", "Ægir", "offer", "plan", "estimate", "schedule",
    "handbook", "timeline", "proposal", "statement", "ticket", "certificate", "lease", "policy"};
const char *const adjectives[] = {
    "Annual", "final", "Quarterly", "old", "New", "revised", "signed", "shared", "private", "Team", "family",
    "weekly", "Draft", "approved", "archived", "spare", "Summer", "winter", "Spring", "autumn", "März", "Été"};
const char *const verbs[] = {"load", "save", "parse", "render", "build", "update", "fetch", "merge", "sort", "check",
                             "open", "close", "encode", "decode", "scan", "index", "sync", "print", "watch", "split"};
const char *const documentTypes[] = {"pdf", "docx", "xlsx", "odt", "txt", "md", "pptx", "csv"};
const char *const codeTypes[] = {"cpp", "h", "py", "js", "ts", "go", "rs", "java", "qml", "sh"};
// Names every project folder has again: the few that repeat in a real tree.
const char *const commonNames[] = {"README.md", "index.js",  "__init__.py", "Makefile",   ".gitignore",
                                   "LICENSE",   "main.cpp",  "config.yaml", "package.json", "CMakeLists.txt"};

QString capitalised(QString word)
{
    if (!word.isEmpty())
        word[0] = word[0].toUpper();
    return word;
}

// The pattern with a date and time of `years` years from firstYear: year, month, day, hours,
// minutes and seconds for %1 to %6, all but the year in two digits.
QString stamped(NameDice &dice, const QString &pattern, quint32 firstYear, quint32 years)
{
    QString text = pattern.arg(firstYear + dice.below(years));
    for (const quint32 range : {12u, 28u, 24u, 60u, 60u}) {
        const quint32 fromOne = range == 12 || range == 28 ? 1 : 0;
        text = text.arg(fromOne + dice.below(range), 2, 10, QLatin1Char('0'));
    }
    return text;
}

// One file name: photos, documents, source files and music, mostly distinct, in mixed case and
// scripts, with a few names that every folder of a kind has.
QString fileName(NameDice &dice)
{
    const quint32 kind = dice.below(100);
    if (kind < 22)
        return stamped(dice, QStringLiteral("IMG_%1%2%3_%4%5%6.jpg"), 2010, 15);
    if (kind < 27)
        return stamped(dice, QStringLiteral("Screenshot %1-%2-%3 at %4.%5.%6.png"), 2018, 7);
    if (kind < 55) {
        QString name = dice.pick(adjectives) + QLatin1Char(' ') + dice.pick(nouns) + QLatin1Char(' ')
                       + QString::number(1995 + dice.below(31));
        if (dice.below(3) == 0)
            name += QLatin1Char('-') + QString::number(1 + dice.below(12));
        if (dice.below(5) == 0)
            name += QStringLiteral(" (%1)").arg(1 + dice.below(9));
        return name + QLatin1Char('.') + dice.pick(documentTypes);
    }
    if (kind < 80) {
        const bool snake = dice.below(2) == 0;
        const QString first = dice.pick(verbs);
        const QString second = QString::fromUtf8(nouns[dice.below(20)]); // the ASCII ones
        const QString third = QString::fromUtf8(verbs[dice.below(20)]);
        const QString stem = snake ? first + QLatin1Char('_') + second + QLatin1Char('_') + third
                                   : first + capitalised(second) + capitalised(third);
        return stem + QString::number(dice.below(100)) + QLatin1Char('.') + dice.pick(codeTypes);
    }
    if (kind < 92) {
        return QStringLiteral("%1 - %2 %3.%4")
            .arg(1 + dice.below(30), 2, 10, QLatin1Char('0'))
            .arg(capitalised(dice.pick(nouns)), capitalised(dice.pick(adjectives)),
                 dice.below(2) == 0 ? QStringLiteral("mp3") : QStringLiteral("flac"));
    }
    return dice.pick(commonNames);
}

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
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::runtime_error("cannot create " + path.toStdString());
        ::close(fd);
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

// Starts restic with the engine's own listing arguments and the given standard-output action.
pid_t spawnResticList(posix_spawn_file_actions_t &actions)
{
    const QStringList arguments{QStringLiteral("-r"), dataset.repository, QStringLiteral("--password-file"), dataset.passwordFile,
                                QStringLiteral("--no-lock"), QStringLiteral("--cache-dir"), dataset.cache, QStringLiteral("ls"),
                                QStringLiteral("--json"), QStringLiteral("--recursive"), QStringLiteral("--"), dataset.snapshotID};
    std::vector<std::string> storage{resticPath.toStdString()};
    for (const QString &argument : arguments)
        storage.push_back(argument.toStdString());
    std::vector<char *> argv;
    for (std::string &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start restic");
    return pid;
}

void waitForSuccess(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("restic ls failed");
}

// restic's listing with standard output into /dev/null.
void resticListToDevNull()
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    waitForSuccess(spawnResticList(actions));
}

// The same, with standard output into a pipe that this thread drains and throws away: the floor
// for any reader of restic's output, which the engine gets through a pipe.
void resticListThroughPipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    try {
        pid = spawnResticList(actions);
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw;
    }
    ::close(fds[1]);
    std::vector<char> buffer(65536);
    while (::read(fds[0], buffer.data(), buffer.size()) > 0) {
    }
    ::close(fds[0]);
    waitForSuccess(pid);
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
    resticPath = QProcessEnvironment::systemEnvironment().value(QStringLiteral("HALVET_RESTIC_PATH"),
                                                                QStringLiteral(HALVET_DEFAULT_RESTIC));
    std::vector<char *> benchmarkArguments{argv[0]};
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    benchmarkArguments.push_back(interleaving);
    for (int index = 1; index < argc; ++index) {
        const QString argument = QString::fromLocal8Bit(argv[index]);
        if (argument == QLatin1String("--million"))
            files = 1000000;
        else if (argument.startsWith(QLatin1String("--files=")))
            files = argument.mid(8).toLongLong();
        else if (argument.startsWith(QLatin1String("--restic=")))
            resticPath = argument.mid(9);
        else
            benchmarkArguments.push_back(argv[index]);
    }
    int benchmarkCount = static_cast<int>(benchmarkArguments.size());

    try {
        prepareDataset(files);
    } catch (const halvet::ResticEngineError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.description()));
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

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
    measureMemory();
    return 0;
}
