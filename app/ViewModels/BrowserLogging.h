#pragma once

#include <QLoggingCategory>
#include <QString>
#include <exception>

namespace halvet {

// The snapshot browser's log (halvet.browser): what it loads and what came of it. Quiet unless
// turned on, e.g. QT_LOGGING_RULES="halvet.browser.debug=true". The core's areas have theirs in
// Platform/LoggingCategories.h.
Q_DECLARE_LOGGING_CATEGORY(halvetBrowserLog)

// A failed load's reason for the log, redacted.
QString browserFailureForLog(const std::exception_ptr &failure);

} // namespace halvet
