#pragma once

#include <QLoggingCategory>

// The core's logging categories, one per area. Debug and info messages are off unless the user
// turns them on, e.g. QT_LOGGING_RULES="halvet.scheduler.debug=true" (or "halvet.*.debug=true");
// warnings stay on. Nothing secret goes into a message: a text that may hold one passes
// SecretRedactor first.

namespace halvet {

// The scheduler: which plans are due, which run, which wait and why.
Q_DECLARE_LOGGING_CATEGORY(halvetSchedulerLog)
// The system guards: each decision to let an automatic run start or to hold it back.
Q_DECLARE_LOGGING_CATEGORY(halvetGuardsLog)
// The engine: each child process started and ended, with its redacted arguments and exit code.
Q_DECLARE_LOGGING_CATEGORY(halvetEngineLog)
// The coordinator: its operations on locations and plans.
Q_DECLARE_LOGGING_CATEGORY(halvetCoordinatorLog)
// Start-up: each step from the process's start to the main window's first frame (StartupStep).
Q_DECLARE_LOGGING_CATEGORY(halvetStartupLog)

} // namespace halvet
