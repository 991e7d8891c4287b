/*
 * Routes Qt's process-wide message handler to the active capture, found through an atomic pointer
 * because the handler is a plain function with no argument for an object. Messages with a matching
 * category are stored under the capture's lock, the others passed on.
 */
#include "LogCapture.h"

#include <QLoggingCategory>
#include <atomic>

namespace halvet::test {

namespace {
std::atomic<LogCapture *> activeCapture{nullptr};
} // namespace

LogCapture::LogCapture(const QString &categoryPrefix, const QString &filterRules)
    : m_prefix(categoryPrefix)
    , m_setRules(!filterRules.isEmpty())
{
    // Set before the handler is installed, so that handle() finds the capture from its first
    // message on; the destructor undoes the steps in reverse order.
    activeCapture.store(this);
    m_previous = qInstallMessageHandler(&LogCapture::handle);
    if (m_setRules)
        QLoggingCategory::setFilterRules(filterRules);
}

LogCapture::~LogCapture()
{
    if (m_setRules)
        QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(m_previous);
    activeCapture.store(nullptr);
}

QStringList LogCapture::lines() const
{
    std::lock_guard guard(m_lock);
    return m_lines;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogCapture *capture = activeCapture.load();
    const QString category = QString::fromUtf8(context.category ? context.category : "");
    if (capture && category.startsWith(capture->m_prefix)) {
        std::lock_guard guard(capture->m_lock);
        capture->m_lines.append(category + QStringLiteral(": ") + message);
        return;
    }
    // Qt hands back its default handler when none was installed before.
    if (capture && capture->m_previous)
        capture->m_previous(type, context, message);
}

} // namespace halvet::test
