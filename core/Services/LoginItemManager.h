#pragma once

#include <QString>

namespace halvet {

// Whether the application starts when the user logs in, kept as an XDG autostart entry
// (<config home>/autostart/app.halvet.Halvet.desktop). Every call reads the file afresh.
class LoginItemManager
{
public:
    // An empty folder means <XDG config home>/autostart; an empty executable means this process's.
    explicit LoginItemManager(QString autostartDirectory = {}, QString executablePath = {});

    // The entry exists and the desktop has not switched it off (Hidden, X-GNOME-Autostart-enabled).
    bool isEnabled() const;
    // Linux asks nobody to approve an autostart entry.
    bool requiresUserApproval() const { return false; }
    // Writes or removes the entry only when the state differs; throws LoginItemError.
    void setEnabled(bool enabled) const;

    QString desktopFilePath() const;
    // The Exec value that starts the given program, quoted by the desktop-entry rules.
    static QString execLineFor(const QString &executablePath);

private:
    void registerItem() const;
    void unregisterItem() const;

    QString m_autostartDirectory;
    QString m_executablePath;
};

} // namespace halvet
