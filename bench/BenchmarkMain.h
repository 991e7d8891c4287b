#pragma once

// What the benchmarks' main functions share: reading "--name=value" options, the restic to
// measure, ending with a readable message when a run fails, and the figure lines that
// scripts/bench.sh gathers into one table.

#include "Engine/ResticEngineError.h"

#include <QProcessEnvironment>
#include <QString>
#include <cstdio>
#include <exception>
#include <optional>

namespace halvet::bench {

// The value of `argument` when it is the option "<name>=value".
inline std::optional<QString> optionValue(const QString &argument, const char *name)
{
    const QString prefix = QLatin1String(name) + QLatin1Char('=');
    if (!argument.startsWith(prefix))
        return std::nullopt;
    return argument.mid(prefix.size());
}

#ifdef HALVET_DEFAULT_RESTIC
// The restic a benchmark measures unless "--restic=" names another.
inline QString defaultResticPath()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("HALVET_RESTIC_PATH"),
                                                          QStringLiteral(HALVET_DEFAULT_RESTIC));
}
#endif

// One figure of a run with its goal, as a tab-separated line scripts/bench.sh reads:
// "figure", the benchmark, what was measured, the value, its unit, and the goal ("<= 16"; "-"
// for a figure without one, printed for comparison).
inline void printFigure(const char *benchmark, const char *what, double value, const char *unit, double goal = -1)
{
    if (goal >= 0)
        std::printf("figure\t%s\t%s\t%.3f\t%s\t<= %g\n", benchmark, what, value, unit, goal);
    else
        std::printf("figure\t%s\t%s\t%.3f\t%s\t-\n", benchmark, what, value, unit);
    std::fflush(stdout);
}

// Runs `body` and gives main's exit code: 1 with restic's or the run's message when it throws.
template <typename Body>
int exitCodeOf(Body &&body)
{
    try {
        body();
    } catch (const ResticEngineError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.description()));
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

} // namespace halvet::bench
