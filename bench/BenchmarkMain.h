#pragma once

// What the benchmarks' main functions share: the restic to measure, and ending with a readable
// message when a run fails.

#include "Engine/ResticEngineError.h"

#include <QProcessEnvironment>
#include <QString>
#include <cstdio>
#include <exception>

namespace halvet::bench {

#ifdef HALVET_DEFAULT_RESTIC
// The restic a benchmark measures unless "--restic=" names another.
inline QString defaultResticPath()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("HALVET_RESTIC_PATH"),
                                                          QStringLiteral(HALVET_DEFAULT_RESTIC));
}
#endif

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
