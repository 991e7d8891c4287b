#pragma once

#include <QString>
#include <QStringList>
#include <QtMessageHandler>
#include <mutex>

namespace halvet::test {

// Collects the messages of the logging categories whose names begin with a prefix, from any
// thread, for the life of the object; others go on to the handler installed before it. The
// given rules (QT_LOGGING_RULES syntax, e.g. "halvet.engine.debug=true") apply while it lives;
// none leaves the categories as they are. One capture at a time.
class LogCapture
{
public:
    explicit LogCapture(const QString &categoryPrefix, const QString &filterRules = QString());
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // "category: message", in the order they came.
    QStringList lines() const;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QString m_prefix;
    bool m_setRules = false;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_lock;
    QStringList m_lines;
};

} // namespace halvet::test
