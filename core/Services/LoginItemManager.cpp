// GLib reads the entry as the desktop does; its headers come before any Qt header.
#include <glib.h>

#include "LoginItemManager.h"

#include "LoginItemError.h"
#include "Platform/AppIdentity.h"
#include "Platform/XdgBaseDirectories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#include <optional>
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

// Whether a program can be started: found as a path, or by its name on the search path.
bool programExists(const QByteArray &program)
{
    gchar *found = g_find_program_in_path(program.constData());
    const bool exists = found != nullptr;
    g_free(found);
    return exists;
}

// The text of a key of the [Desktop Entry] group, its escapes undone; nothing when it is absent
// or empty.
std::optional<QByteArray> entryValue(GKeyFile *entry, const char *key)
{
    gchar *value = g_key_file_get_string(entry, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
    std::optional<QByteArray> text;
    if (value && value[0] != '\0')
        text = QByteArray(value);
    g_free(value);
    return text;
}

// The words of the Exec line, unquoted, each "%%" (a literal "%"; field codes otherwise) as one
// "%": the program and its arguments. Nothing when the line cannot be split into words.
std::optional<QList<QByteArray>> execWords(const QByteArray &exec)
{
    gint count = 0;
    gchar **words = nullptr;
    if (!g_shell_parse_argv(exec.constData(), &count, &words, nullptr))
        return std::nullopt;
    QList<QByteArray> unquoted;
    for (gint i = 0; i < count; ++i) {
        QByteArray word;
        for (const char *c = words[i]; *c; ++c) {
            word += *c;
            if (c[0] == '%' && c[1] == '%')
                ++c;
        }
        unquoted.append(word);
    }
    g_strfreev(words);
    return unquoted;
}

// The words of the entry's Exec line, read as GLib reads it for the desktop; nothing when the
// entry, its Exec key or the line cannot be read.
std::optional<QList<QByteArray>> entryExecWords(const QByteArray &content)
{
    GKeyFile *entry = g_key_file_new();
    std::optional<QList<QByteArray>> words;
    if (g_key_file_load_from_data(entry, content.constData(), gsize(content.size()), G_KEY_FILE_NONE, nullptr)) {
        if (const std::optional<QByteArray> exec = entryValue(entry, G_KEY_FILE_DESKTOP_KEY_EXEC))
            words = execWords(*exec);
    }
    g_key_file_free(entry);
    return words;
}

// True when the entry names a program that is not there: desktops skip an entry whose TryExec
// (a path or name as written) or Exec program cannot be found. The entry is read as GLib reads it
// for them; an entry or a line that cannot be read tells nothing, so that only a program known to
// be missing counts.
bool namesMissingProgram(const QByteArray &content)
{
    GKeyFile *entry = g_key_file_new();
    bool missing = false;
    if (g_key_file_load_from_data(entry, content.constData(), gsize(content.size()), G_KEY_FILE_NONE, nullptr)) {
        const std::optional<QByteArray> tryExec = entryValue(entry, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC);
        const std::optional<QByteArray> exec = entryValue(entry, G_KEY_FILE_DESKTOP_KEY_EXEC);
        const std::optional<QList<QByteArray>> words = exec ? execWords(*exec) : std::nullopt;
        missing = (tryExec && !programExists(*tryExec)) || (words && !programExists(words->constFirst()));
    }
    g_key_file_free(entry);
    return missing;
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

std::optional<QByteArray> LoginItemManager::readEntry() const
{
    QFile file(desktopFilePath());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool LoginItemManager::isEnabled() const
{
    const std::optional<QByteArray> content = readEntry();
    return content && !isSwitchedOff(*content) && !namesMissingProgram(*content);
}

bool LoginItemManager::startsMissingProgram() const
{
    const std::optional<QByteArray> content = readEntry();
    return content && !isSwitchedOff(*content) && namesMissingProgram(*content);
}

void LoginItemManager::renewEntry() const
{
    const std::optional<QByteArray> content = readEntry();
    if (!content || !isEnabled())
        return;
    const std::optional<QList<QByteArray>> words = entryExecWords(*content);
    if (words && *words == QList<QByteArray>{QFile::encodeName(executable())})
        registerItem();
}

QString LoginItemManager::executable() const
{
    return m_executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : m_executablePath;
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
    const QString executable = this->executable();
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
                                           "Exec=%2 %3\n"
                                           "Terminal=false\n"
                                           "X-GNOME-Autostart-enabled=true\n")
                                .arg(AppIdentity::productName(), execLineFor(executable), loginStartArgument());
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
