// Start-up of the application as a user meets it: the time from starting the release build to
// the main window's first frame, and the resident memory once it has settled, with an empty
// workspace and with one of 5 storage locations and 10 backup plans, each in English and in
// Chinese (the system language of the run; Chinese maps the CJK font files as well).
//
//   bench_startup [--app=PATH] [--runs=N] [--settle-ms=N] [--xvfb] [--verbose]
//
// The frame time comes from Qt's own scene-graph timing log (the first frame that rendered or
// swapped anything), stamped with the monotonic clock, against the monotonic time taken just
// before the process was spawned. Under each figure it prints where the time went: the median time
// of each start-up step the application tells on its halvet.startup category (with the processor
// time it had used by then), the first frame's own parts as the scene graph times them, and the
// processor time of all the process's threads when the first frame was seen, which a busy machine
// changes less than the wall time. --verbose prints each start's whole log. Every run gets a fresh private home folder; nothing of the
// user's is read. Offscreen by default (software rendering); --xvfb starts one virtual X display
// (Xvfb, OpenGL through Mesa's software rasteriser) and runs every start on it.
// Goals: first frame <= 150 ms, settled resident memory <= 60 MB in English and <= 65 MB in Chinese. The proportional set size (each
// shared page counted by its share among the processes that map it) is reported beside it, and so
// are the resident pages of the font files the process maps, with the files of each language: a
// mapped font counts only as far as its pages were touched, but each page fault maps the pages
// around it too, so a large CJK collection costs far more than the glyphs drawn from it.

#include "BenchmarkMain.h"
#include "Persistence/JSONFileProfileStore.h"
#include "Persistence/PersistedWorkspaceState.h"
#include "Storage/RepositoryBackend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace halvet::bench {
namespace {

constexpr qint64 firstFrameGoalMs = 150;
// Chinese maps the CJK font files too.
constexpr qint64 residentGoalKiB(bool chinese)
{
    return (chinese ? 65 : 60) * 1024;
}

struct Scenario
{
    const char *name;
    int locations;
    int plans;
};

struct Sample
{
    qint64 firstFrameMs = -1;
    qint64 residentKiB = -1;
    qint64 proportionalKiB = -1;
    qint64 fontKiB = -1;
    // Each mapped font file by name, with its resident kibibytes.
    QMap<QString, qint64> fontFiles;
    // The processor time of the process's threads when its first frame was seen (µs).
    qint64 processorMicroseconds = -1;
    // The application's start-up steps: the time since the spawn (ms) and the processor time it
    // reported (ms, -1 if none), by step.
    QMap<QString, std::pair<qint64, double>> steps;
    // The first frame's parts as the scene graph's timing log names them ("render" …), in ms.
    QMap<QString, qint64> frameParts;
};

PersistedWorkspaceState workspace(const Scenario &scenario, const QString &home)
{
    PersistedWorkspaceState state;
    state.onboardingCompleted = scenario.locations > 0;
    for (int i = 0; i < scenario.locations; ++i) {
        const QString folder = home + QStringLiteral("/repositories/location-%1").arg(i + 1);
        QDir().mkpath(folder);
        state.repositories.append(RepositoryProfile(QUuid::createUuid(), QStringLiteral("Location %1").arg(i + 1),
                                                    RepositoryBackend::local(folder), QUuid::createUuid()));
    }
    for (int i = 0; i < scenario.plans; ++i) {
        const QUuid destination = state.repositories.at(i % state.repositories.size()).id;
        BackupPlan plan(QUuid::createUuid(), QStringLiteral("Plan %1").arg(i + 1), destination);
        plan.sourcePaths = {home + QStringLiteral("/Documents")};
        state.plans.append(plan);
    }
    return state;
}

struct FirstFrame
{
    qint64 atMs = 0; // monotonic
    // "total" (the frame's own time) and each "<part>=<ms>" of its line.
    QMap<QString, qint64> parts;
};

// The first frame in the scene graph's timing log: the software loop's "Frame rendered with …"
// line, or the threaded loop's first "frame rendered in" line that rendered or swapped anything
// (the loop's first pass over a window not yet exposed draws nothing).
std::optional<FirstFrame> firstFrame(const QByteArray &log)
{
    static const QRegularExpression frame(QStringLiteral("^\\s*(\\d+\\.\\d+) qt\\.scenegraph\\.time\\.renderloop "
                                                         "(?:.*Frame rendered with .*|.*frame rendered in \\d+ms, sync=\\d+, "
                                                         "render=(-?\\d+), swap=(-?\\d+).*)$"),
                                          QRegularExpression::MultilineOption);
    static const QRegularExpression total(QStringLiteral("rendered\\b.* in (\\d+)\\s*ms"));
    static const QRegularExpression part(QStringLiteral("(\\w+)=(-?\\d+)"));
    for (auto matches = frame.globalMatch(QString::fromUtf8(log)); matches.hasNext();) {
        const auto match = matches.next();
        const bool threaded = match.capturedLength(2) > 0;
        if (threaded && match.captured(2).toInt() <= 0 && match.captured(3).toInt() <= 0)
            continue;
        FirstFrame found{qint64(match.captured(1).toDouble() * 1000), {}};
        const QString line = match.captured(0);
        if (const auto ms = total.match(line); ms.hasMatch())
            found.parts.insert(QStringLiteral("total"), ms.captured(1).toLongLong());
        for (auto parts = part.globalMatch(line); parts.hasNext();) {
            const auto each = parts.next();
            found.parts.insert(each.captured(1), each.captured(2).toLongLong());
        }
        return found;
    }
    return std::nullopt;
}

// The application's "halvet.startup" lines: each step's monotonic time (ms) and the processor
// time it reported, by step; a step told twice keeps its first time.
QMap<QString, std::pair<qint64, double>> startupSteps(const QByteArray &log)
{
    static const QRegularExpression step(QStringLiteral("^\\s*(\\d+\\.\\d+) halvet\\.startup (.*?)(?: \\(processor "
                                                        "(\\d+(?:\\.\\d+)?) ms\\))?$"),
                                         QRegularExpression::MultilineOption);
    QMap<QString, std::pair<qint64, double>> steps;
    for (auto matches = step.globalMatch(QString::fromUtf8(log)); matches.hasNext();) {
        const auto match = matches.next();
        if (!steps.contains(match.captured(2)))
            steps.insert(match.captured(2), {qint64(match.captured(1).toDouble() * 1000),
                                             match.capturedLength(3) > 0 ? match.captured(3).toDouble() : -1.0});
    }
    return steps;
}

// The processor time (µs) every living thread of the process has used, from the scheduler's
// own nanosecond counters.
std::optional<qint64> processorMicroseconds(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    qint64 nanoseconds = 0;
    bool any = false;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (!schedstat.open(QIODevice::ReadOnly))
            continue;
        nanoseconds += schedstat.readAll().split(' ').value(0).toLongLong();
        any = true;
    }
    return any ? std::optional<qint64>(nanoseconds / 1000) : std::nullopt;
}

// A "<field>:   <n> kB" line of one of the process's /proc files.
std::optional<qint64> kibibytesIn(qint64 pid, const char *file, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
                                  QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? std::optional<qint64>(match.captured(1).toLongLong()) : std::nullopt;
}

// The resident kibibytes of every font file the process maps, by file name.
QMap<QString, qint64> mappedFontFiles(qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    QMap<QString, qint64> files;
    if (!smaps.open(QIODevice::ReadOnly))
        return files;
    static const QRegularExpression font(QStringLiteral("\\.(ttf|ttc|otf|otc|pfb|pcf(\\.gz)?)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString mapped;
    for (const QByteArray &raw : smaps.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() >= 5 && fields[0].contains(QLatin1Char('-')) && !fields[0].endsWith(QLatin1Char(':')))
            mapped = fields.size() >= 6 ? fields.mid(5).join(QLatin1Char(' ')) : QString();
        else if (fields.size() >= 2 && fields[0] == QLatin1String("Rss:") && font.match(mapped).hasMatch())
            files[QFileInfo(mapped).fileName()] += fields[1].toLongLong();
    }
    return files;
}

// `display` is the X display to run on, or empty for the offscreen platform.
Sample runOnce(const QString &app, const Scenario &scenario, const char *locale, int settleMs, const QString &display,
               bool verbose)
{
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    const QString config = home.path() + QStringLiteral("/.config");
    if (scenario.locations > 0 || scenario.plans > 0)
        JSONFileProfileStore(config + QStringLiteral("/Halvet/profiles.json")).save(workspace(scenario, home.path()));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home.path() + QStringLiteral("/.local/state"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.scenegraph.time.*=true;halvet.startup.info=true"));
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{time boot} %{category} %{message}"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // The application follows the system language unless it was set.
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LC_MESSAGES"));
    environment.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
    environment.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(locale).section(QLatin1Char('.'), 0, 0));
    if (display.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display);
    }

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    Sample sample;
    const qint64 startedMs = QDeadlineTimer::current().deadline(); // the clock of %{time boot}
    process.start(app, {});
    if (!process.waitForStarted(5000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(app));
        return sample;
    }

    QByteArray log;
    QElapsedTimer waiting;
    waiting.start();
    while (sample.firstFrameMs < 0 && waiting.elapsed() < 20000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        log += process.readAllStandardError();
        if (const auto frame = firstFrame(log)) {
            sample.processorMicroseconds = processorMicroseconds(process.processId()).value_or(-1);
            sample.firstFrameMs = frame->atMs - startedMs;
            sample.frameParts = frame->parts;
        }
    }
    if (sample.firstFrameMs < 0)
        std::fprintf(stderr, "no frame seen; the application said:\n%s\n", log.constData());

    QThread::msleep(settleMs);
    if (const auto resident = kibibytesIn(process.processId(), "status", "VmRSS"))
        sample.residentKiB = *resident;
    if (const auto proportional = kibibytesIn(process.processId(), "smaps_rollup", "Pss"))
        sample.proportionalKiB = *proportional;
    if (process.state() == QProcess::Running) {
        sample.fontFiles = mappedFontFiles(process.processId());
        sample.fontKiB = 0;
        for (const qint64 kibibytes : std::as_const(sample.fontFiles))
            sample.fontKiB += kibibytes;
    }

    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    log += process.readAllStandardError();
    sample.steps = startupSteps(log);
    for (auto step = sample.steps.begin(); step != sample.steps.end(); ++step)
        step->first -= startedMs;
    if (verbose)
        std::fprintf(stderr, "== %s, %s (spawned at %lld ms)\n%s\n", scenario.name, locale, static_cast<long long>(startedMs),
                     log.constData());
    return sample;
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// The largest value; a failed run (-1) counts as the worst.
qint64 worst(const std::vector<qint64> &values)
{
    if (values.empty() || std::find(values.begin(), values.end(), -1) != values.end())
        return -1;
    return *std::max_element(values.begin(), values.end());
}

// Where the time of the runs went: each start-up step's median time since the spawn, in the order
// they came, with the median processor time the application reported there; the first frame's
// parts; the processor time at the first frame.
void printTimeline(const std::vector<Sample> &samples)
{
    QMap<QString, std::vector<qint64>> stepTimes;
    QMap<QString, std::vector<qint64>> stepProcessor; // µs
    QMap<QString, std::vector<qint64>> frameParts;
    std::vector<qint64> frames;
    std::vector<qint64> processors;
    for (const Sample &sample : samples) {
        for (auto step = sample.steps.cbegin(); step != sample.steps.cend(); ++step) {
            stepTimes[step.key()].push_back(step->first);
            if (step->second >= 0)
                stepProcessor[step.key()].push_back(qint64(step->second * 1000));
        }
        for (auto part = sample.frameParts.cbegin(); part != sample.frameParts.cend(); ++part)
            frameParts[part.key()].push_back(part.value());
        frames.push_back(sample.firstFrameMs);
        processors.push_back(sample.processorMicroseconds);
    }
    std::vector<std::pair<qint64, QString>> order;
    for (auto step = stepTimes.cbegin(); step != stepTimes.cend(); ++step)
        order.emplace_back(median(step.value()), step.key());
    std::sort(order.begin(), order.end());
    std::printf("  timeline, median ms since the spawn (processor ms used by then):");
    if (order.empty())
        std::printf(" (the application tells no halvet.startup steps)");
    for (const auto &[at, step] : order) {
        std::printf("\n    %6lld  %s", static_cast<long long>(at), qPrintable(step));
        if (stepProcessor.contains(step))
            std::printf(" (%.1f)", median(stepProcessor.value(step)) / 1000.0);
    }
    std::printf("\n    %6lld  first frame (qt.scenegraph.time.renderloop)\n", static_cast<long long>(median(frames)));
    std::printf("  first frame's own ms (median):");
    for (auto part = frameParts.cbegin(); part != frameParts.cend(); ++part)
        std::printf(" %s %lld", qPrintable(part.key()), static_cast<long long>(median(part.value())));
    std::printf("; processor ms of all threads when it was seen (median): %.1f\n", median(processors) / 1000.0);
}

} // namespace
} // namespace halvet::bench

int main(int argc, char **argv)
{
    using namespace halvet::bench;
    QCoreApplication app(argc, argv);
    QString appPath = QStringLiteral(HALVET_DEFAULT_APP);
    int runs = 5;
    int settleMs = 3000;
    bool xvfb = false;
    bool verbose = false;
    for (const QString &argument : app.arguments().mid(1)) {
        if (const auto value = optionValue(argument, "--app"))
            appPath = *value;
        else if (const auto value = optionValue(argument, "--runs"))
            runs = qMax(1, value->toInt());
        else if (const auto value = optionValue(argument, "--settle-ms"))
            settleMs = qMax(0, value->toInt());
        else if (argument == QStringLiteral("--xvfb"))
            xvfb = true;
        else if (argument == QStringLiteral("--verbose"))
            verbose = true;
        else {
            std::fprintf(stderr, "usage: bench_startup [--app=PATH] [--runs=N] [--settle-ms=N] [--xvfb] [--verbose]\n");
            return 2;
        }
    }

    QProcess xserver;
    QString display;
    if (xvfb) {
        xserver.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        while (display.isEmpty() && xserver.waitForReadyRead(10000))
            display = QString::fromLatin1(xserver.readAllStandardOutput()).trimmed();
        if (display.isEmpty()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
        display.prepend(QLatin1Char(':'));
    }

    const Scenario scenarios[] = {{"empty workspace", 0, 0}, {"5 locations, 10 plans", 5, 10}};
    const struct
    {
        const char *name;
        const char *locale;
    } languages[] = {{"en", "en_US.UTF-8"}, {"zh", "zh_CN.UTF-8"}};
    bool metGoals = true;
    std::printf("%s, %d runs each, %s\n", qPrintable(appPath), runs, xvfb ? "Xvfb (OpenGL, software)" : "offscreen");
    std::printf("%-24s %8s %22s %22s %22s %16s\n", "workspace", "language", "first frame ms (worst)", "resident MB (worst)",
                "proportional MB (worst)", "of it fonts MB");
    QMap<QString, QMap<QString, qint64>> fontFilesByLanguage;
    for (const Scenario &scenario : scenarios) {
        for (const auto &language : languages) {
            std::vector<qint64> frames;
            std::vector<qint64> residents;
            std::vector<qint64> proportionals;
            std::vector<qint64> fonts;
            std::vector<Sample> samples;
            for (int run = 0; run < runs; ++run) {
                const Sample sample = runOnce(appPath, scenario, language.locale, settleMs, display, verbose);
                samples.push_back(sample);
                frames.push_back(sample.firstFrameMs);
                residents.push_back(sample.residentKiB);
                proportionals.push_back(sample.proportionalKiB);
                fonts.push_back(sample.fontKiB);
                QMap<QString, qint64> &files = fontFilesByLanguage[QString::fromLatin1(language.name)];
                for (auto file = sample.fontFiles.cbegin(); file != sample.fontFiles.cend(); ++file)
                    files[file.key()] = std::max(files.value(file.key()), file.value());
            }
            const qint64 frame = median(frames);
            const qint64 resident = median(residents);
            std::printf("%-24s %8s %14lld (%5lld) %14.1f (%5.1f) %14.1f (%5.1f) %16.1f\n", scenario.name, language.name,
                        static_cast<long long>(frame), static_cast<long long>(worst(frames)), resident / 1024.0,
                        worst(residents) / 1024.0, median(proportionals) / 1024.0, worst(proportionals) / 1024.0,
                        median(fonts) / 1024.0);
            printTimeline(samples);
            const bool chinese = QByteArray(language.name) == "zh";
            metGoals = metGoals && frame >= 0 && frame <= firstFrameGoalMs && resident >= 0 && resident <= residentGoalKiB(chinese);
            const QByteArray what = QByteArray(scenario.name) + ", " + language.name;
            printFigure("startup", (what + ": first frame").constData(), double(frame), "ms", double(firstFrameGoalMs));
            printFigure("startup", (what + ": resident").constData(), resident / 1024.0, "MB", residentGoalKiB(chinese) / 1024.0);
        }
    }
    for (auto language = fontFilesByLanguage.cbegin(); language != fontFilesByLanguage.cend(); ++language) {
        std::printf("font files mapped (%s, resident MB at most):", qPrintable(language.key()));
        for (auto file = language.value().cbegin(); file != language.value().cend(); ++file)
            std::printf(" %s %.1f", qPrintable(file.key()), file.value() / 1024.0);
        std::printf("\n");
    }
    std::printf("goals (first frame <= %lld ms, resident <= %lld MB in English, %lld MB in Chinese): %s\n",
                static_cast<long long>(firstFrameGoalMs), static_cast<long long>(residentGoalKiB(false) / 1024),
                static_cast<long long>(residentGoalKiB(true) / 1024), metGoals ? "met" : "NOT met");
    if (xvfb) {
        xserver.terminate();
        xserver.waitForFinished(5000);
    }
    return 0;
}
