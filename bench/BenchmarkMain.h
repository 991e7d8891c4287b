#pragma once

// What the benchmarks' main functions share: reading "--name=value" options, the restic to
// measure, and ending with a readable message when a run fails.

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
