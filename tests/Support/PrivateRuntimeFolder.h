#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

namespace halvet::test {

// Points $XDG_RUNTIME_DIR (where the engine writes its password folders) at a private folder for
// the life of the object, so a test can count the folders its engine calls leave behind without
// meeting those of other test programs.
class PrivateRuntimeFolder
{
public:
    PrivateRuntimeFolder()
        : m_saved(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_folder.path()));
    }

    ~PrivateRuntimeFolder()
    {
        if (m_saved.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_saved);
    }

    PrivateRuntimeFolder(const PrivateRuntimeFolder &) = delete;
    PrivateRuntimeFolder &operator=(const PrivateRuntimeFolder &) = delete;

    bool isValid() const { return m_folder.isValid(); }
    QString path() const { return m_folder.path(); }

    // The password and askpass folders now in the runtime folder.
    QStringList secretFolders() const
    {
        return QDir(m_folder.path()).entryList({QStringLiteral("halvet-*")}, QDir::Dirs | QDir::Hidden);
    }

private:
    QTemporaryDir m_folder;
    QByteArray m_saved;
};

} // namespace halvet::test
