#include "BrowserLogging.h"

#include "ErrorDescription.h"

#include "Security/SecretRedactor.h"

namespace halvet {

// Warnings and above by default: the debug and info messages wait for QT_LOGGING_RULES.
Q_LOGGING_CATEGORY(halvetBrowserLog, "halvet.browser", QtWarningMsg)

QString browserFailureForLog(const std::exception_ptr &failure)
{
    return SecretRedactor::redactPatterns(describeError(failure), {});
}

} // namespace halvet
