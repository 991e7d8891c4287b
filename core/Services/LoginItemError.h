/*
 * Carries a failed autostart change as its kind, the entry's path and a reason, with the text
 * ready for what().
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace halvet {

// A failure to change whether the application starts at login.
class LoginItemError : public std::exception
{
public:
    enum class Kind { writeFailed, removeFailed };

    LoginItemError(Kind kind, QString path, QString reason);

    Kind kind() const { return m_kind; }
    const QString &path() const { return m_path; }
    const QString &reason() const { return m_reason; }

    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_path;
    QString m_reason;
    // Owns the bytes what() points into, so that pointer lasts only as long as this object is
    // unchanged.
    QByteArray m_what;
};

} // namespace halvet
