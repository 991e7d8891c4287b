#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace halvet {

// The workspace file or its folder could not be read, created or written. Carries the path
// and the system's own message.
class WorkspaceFileError : public std::exception
{
public:
    enum class Kind {
        createFolder,
        read,
        write,
    };

    WorkspaceFileError(Kind kind, QString path, QString systemMessage);
    // From an errno value, with the system's text for it.
    static WorkspaceFileError fromErrno(Kind kind, const QString &path, int errorNumber);

    Kind kind() const { return m_kind; }
    const QString &path() const { return m_path; }
    const QString &systemMessage() const { return m_systemMessage; }

    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_path;
    QString m_systemMessage;
    QByteArray m_what;
};

} // namespace halvet
