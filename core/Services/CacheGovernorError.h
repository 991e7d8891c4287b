#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace halvet {

// A file-system failure while purging or trimming the restic cache.
class CacheGovernorError : public std::exception
{
public:
    enum class Kind { listingFailed, deletionFailed };

    CacheGovernorError(Kind kind, QString path);

    Kind kind() const { return m_kind; }
    const QString &path() const { return m_path; }

    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_path;
    QByteArray m_what;
};

} // namespace halvet
