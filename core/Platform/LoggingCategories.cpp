#include "LoggingCategories.h"

namespace halvet {

// Warnings and above by default: the debug and info messages wait for QT_LOGGING_RULES.
Q_LOGGING_CATEGORY(halvetSchedulerLog, "halvet.scheduler", QtWarningMsg)
Q_LOGGING_CATEGORY(halvetGuardsLog, "halvet.guards", QtWarningMsg)
Q_LOGGING_CATEGORY(halvetEngineLog, "halvet.engine", QtWarningMsg)
Q_LOGGING_CATEGORY(halvetCoordinatorLog, "halvet.coordinator", QtWarningMsg)
Q_LOGGING_CATEGORY(halvetStartupLog, "halvet.startup", QtWarningMsg)

} // namespace halvet
