/*
 * Builds the readable message of a preview setup failure once, at construction, for what() to
 * return.
 */
#include "FilePreviewError.h"

#include <QtGlobal>

namespace halvet {

// The message reads the other three fields, so m_what must stay the last member declared.
FilePreviewError::FilePreviewError(Kind kind, int code, QString path)
    : m_kind(kind)
    , m_code(code)
    , m_path(std::move(path))
    , m_what(description().toStdString())
{
}

QString FilePreviewError::description() const
{
    switch (m_kind) {
    case Kind::sessionFolderCreationFailed:
        return QStringLiteral("Cannot create folder \"%1\": %2").arg(m_path, qt_error_string(m_code));
    case Kind::previewFileCreationFailed:
        return QStringLiteral("Cannot create preview file \"%1\": %2").arg(m_path, qt_error_string(m_code));
    }
    return {};
}

} // namespace halvet
