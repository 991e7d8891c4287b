#pragma once

#include <QString>
#include <exception>
#include <string>

namespace halvet {

// Failure to set up a run's private password folder, password file or askpass script. The code
// is a POSIX error number (EIO for an incomplete write).
class EphemeralFileError : public std::exception
{
public:
    enum class Kind {
        directoryCreationFailed,  // the file system's own error, passed on
        passwordFileCreationFailed,
        passwordFileIncompleteWrite,
        askPassCreationFailed,
        askPassIncompleteWrite,
    };

    EphemeralFileError(Kind kind, int code, QString path = {});

    Kind kind() const { return m_kind; }
    int code() const { return m_code; }
    QString description() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    Kind m_kind;
    int m_code;
    QString m_path;
    std::string m_what;
};

} // namespace halvet
