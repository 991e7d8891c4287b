#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>

namespace halvet {

// The real end of the desktop session, as the application hears it: logind announcing that the
// computer shuts down or restarts (PrepareForShutdown(true) on the system bus), and the session
// manager telling the application to die, which Qt delivers as a quit event to the application.
// Both become sessionEnding(); the quit event itself is held back until `quitAllowed` says the
// application's own quit path has finished, so the running work is stopped first. The session
// manager's save checkpoint (commitDataRequest) is no end: the user may still cancel the logout
// there, so it is not watched.
class SessionEndWatcher : public QObject
{
    Q_OBJECT

public:
    SessionEndWatcher(const QDBusConnection &systemBus, std::function<bool()> quitAllowed, QObject *parent = nullptr);
    ~SessionEndWatcher() override;

    // Installed on the application: holds back its quit event while the quit is not allowed.
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void sessionEnding();

private slots:
    void prepareForShutdown(bool starting);

private:
    std::function<bool()> m_quitAllowed;
};

} // namespace halvet
