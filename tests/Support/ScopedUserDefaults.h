#pragma once

#include <QSettings>
#include <QTemporaryDir>

namespace halvet::test {

// Points the application's settings file (UserDefaults, QSettings) at an empty private folder for
// the life of the object, so a test neither reads nor writes the user's own settings.
class ScopedUserDefaults
{
public:
    ScopedUserDefaults() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder.path()); }
    ~ScopedUserDefaults() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString()); }
    ScopedUserDefaults(const ScopedUserDefaults &) = delete;
    ScopedUserDefaults &operator=(const ScopedUserDefaults &) = delete;

    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};

} // namespace halvet::test
