#include "LoginItemManager.h"

#include "LoginItemError.h"
#include "Platform/AppIdentity.h"
#include "Platform/XdgBaseDirectories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

namespace halvet {

namespace {

bool isFalse(const QString &value)
{
    return value.trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

bool isTrue(const QString &value)
{
    return value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// True when the [Desktop Entry] group switches the entry off.
bool isSwitchedOff(const QByteArray &content)
{
    bool inMainGroup = false;
    for (const QByteArray &rawLine : content.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1);
        if (key == QLatin1String("Hidden") && isTrue(value))
            return true;
        if (key == QLatin1String("X-GNOME-Autostart-enabled") && isFalse(value))
            return true;
    }
    return false;
}

} // namespace

LoginItemManager::LoginItemManager(QString autostartDirectory, QString executablePath)
    : m_autostartDirectory(std::move(autostartDirectory))
    , m_executablePath(std::move(executablePath))
{
}

QString LoginItemManager::desktopFilePath() const
{
    const QString folder = m_autostartDirectory.isEmpty()
        ? XdgBaseDirectories::configHome() + QStringLiteral("/autostart")
        : m_autostartDirectory;
    return QDir(folder).filePath(AppIdentity::bundleIdentifier() + QStringLiteral(".desktop"));
}

bool LoginItemManager::isEnabled() const
{
    QFile file(desktopFilePath());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    return !isSwitchedOff(file.readAll());
}

void LoginItemManager::setEnabled(bool enabled) const
{
    const bool currentlyEnabled = isEnabled();
    if (enabled && !currentlyEnabled)
        registerItem();
    else if (!enabled && currentlyEnabled)
        unregisterItem();
}

QString LoginItemManager::execLineFor(const QString &executablePath)
{
    // Quoting rules of the Exec key: inside double quotes, backslash-escape " ` $ and \.
    // The value is then a string value, whose own escaping doubles every backslash again.
    // A literal percent sign is written as %%.
    QString quoted;
    for (const QChar c : executablePath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\") + c;
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == QLatin1Char('%'))
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void LoginItemManager::registerItem() const
{
    const QString path = desktopFilePath();
    QString executable = m_executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : m_executablePath;
    // A line break in the path would end the Exec line and start a key of its own.
    if (executable.contains(QLatin1Char('\n')) || executable.contains(QLatin1Char('\r')))
        throw LoginItemError(LoginItemError::Kind::writeFailed, path,
                             QStringLiteral("the program path holds a line break"));

    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw LoginItemError(LoginItemError::Kind::writeFailed, path,
                             QStringLiteral("cannot create the autostart folder"));

    const QString content = QStringLiteral("[Desktop Entry]\n"
                                           "Type=Application\n"
                                           "Name=%1\n"
                                           "Exec=%2\n"
                                           "Terminal=false\n"
                                           "X-GNOME-Autostart-enabled=true\n")
                                .arg(AppIdentity::productName(), execLineFor(executable));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw LoginItemError(LoginItemError::Kind::writeFailed, path, file.errorString());
    const QByteArray bytes = content.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw LoginItemError(LoginItemError::Kind::writeFailed, path, file.errorString());
}

void LoginItemManager::unregisterItem() const
{
    QFile file(desktopFilePath());
    if (!file.remove() && file.exists())
        throw LoginItemError(LoginItemError::Kind::removeFailed, file.fileName(), file.errorString());
}

} // namespace halvet
