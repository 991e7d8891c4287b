#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace halvet {

// Whether the application starts when the user logs in, kept as an XDG autostart entry
// (<config home>/autostart/app.halvet.Halvet.desktop). Every call reads the file afresh.
class LoginItemManager
{
public:
    // An empty folder means <XDG config home>/autostart; an empty executable means this process's.
    explicit LoginItemManager(QString autostartDirectory = {}, QString executablePath = {});

    // The entry exists, the desktop has not switched it off (Hidden, X-GNOME-Autostart-enabled)
    // and the program it starts is there.
    bool isEnabled() const;
    // The entry exists and is switched on, but the program it names (Exec or TryExec) is gone,
    // moved or removed: the desktop starts nothing at login. Turning it on writes the entry again
    // for this program.
    bool startsMissingProgram() const;
    // Linux asks nobody to approve an autostart entry.
    bool requiresUserApproval() const { return false; }
    // Writes or removes the entry only when the state differs; throws LoginItemError.
    void setEnabled(bool enabled) const;

    // An entry that starts this very program without loginStartArgument(), as earlier versions
    // wrote it, is written again with it; any other entry stays as it is. Throws LoginItemError.
    void renewEntry() const;

    // The argument the entry starts the program with: a start at login, which shows only the tray
    // icon where the desktop has a tray.
    static QString loginStartArgument() { return QStringLiteral("--autostart"); }

    QString desktopFilePath() const;
    // The Exec value that starts the given program, quoted by the desktop-entry rules.
    static QString execLineFor(const QString &executablePath);

private:
    // The entry's bytes; nothing when there is no entry or it cannot be read.
    std::optional<QByteArray> readEntry() const;
    // The program the entry starts: the one given, else this process's.
    QString executable() const;
    void registerItem() const;
    void unregisterItem() const;

    QString m_autostartDirectory;
    QString m_executablePath;
};

} // namespace halvet
