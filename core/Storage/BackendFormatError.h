#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <exception>

namespace halvet {

// A storage backend or one of its configurations could not be read from its JSON form. The key
// path is relative to the value that was being read; the workspace reader puts its own path in
// front.
class BackendFormatError : public std::exception
{
public:
    enum class Kind {
        keyNotFound,   // a required key is missing
        valueNotFound, // a required key holds null
        typeMismatch,  // a value has the wrong JSON type (or the backend object the wrong shape)
        dataCorrupted, // a text outside its table, or a value that must not be used
    };

    BackendFormatError(Kind kind, QStringList keyPath, QString description);

    Kind kind() const { return m_kind; }
    const QStringList &keyPath() const { return m_keyPath; }
    QString description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

    // The same error seen from one level further out.
    BackendFormatError prefixed(const QString &key) const;

private:
    Kind m_kind;
    QStringList m_keyPath;
    QString m_description;
    QByteArray m_what;
};

} // namespace halvet
