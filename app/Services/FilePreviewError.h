#pragma once

#include <QString>
#include <exception>
#include <string>

namespace halvet {

// Failure to set up the private place a preview is extracted to. The code is a POSIX error number.
class FilePreviewError : public std::exception
{
public:
    enum class Kind {
        sessionFolderCreationFailed,
        previewFileCreationFailed,
    };

    FilePreviewError(Kind kind, int code, QString path);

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
