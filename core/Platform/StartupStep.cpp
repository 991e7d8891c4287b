/*
 * Logs a step with the process's processor time in milliseconds: 1 s and 500000000 ns are shown as
 * 1500.0.
 */
#include "StartupStep.h"

#include "LoggingCategories.h"

#include <ctime>

namespace halvet {

void StartupStep::reached(const char *step)
{
    if (!halvetStartupLog().isInfoEnabled())
        return;
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    qCInfo(halvetStartupLog, "%s (processor %.1f ms)", step, double(used.tv_sec) * 1e3 + double(used.tv_nsec) / 1e6);
}

} // namespace halvet
