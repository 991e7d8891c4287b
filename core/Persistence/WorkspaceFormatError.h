#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace halvet {

// The workspace document could not be read (or, for an invalid value, written). Carries the
// path of the offending key, such as "plans[1].guards.pauseOnLowBattery20"; the whole document
// fails with it.
class WorkspaceFormatError : public std::exception
{
public:
    enum class Kind {
        notJSON,      // the bytes are not a JSON document
        missingKey,   // a required key is missing or null
        wrongType,    // a value has the wrong JSON type
        invalidValue, // the type is right but the value is not (UUID, instant, schedule, ...)
    };

    WorkspaceFormatError(Kind kind, QString keyPath, QString detail);
    // The same error, naming the file it was read from.
    WorkspaceFormatError inFile(const QString &filePath) const;

    Kind kind() const { return m_kind; }
    // Dotted key path with array indices; empty for the document itself.
    const QString &keyPath() const { return m_keyPath; }
    const QString &detail() const { return m_detail; }
    // The file the document was read from; empty when not known.
    const QString &filePath() const { return m_filePath; }

    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

    bool operator==(const WorkspaceFormatError &other) const;

private:
    Kind m_kind;
    QString m_keyPath;
    QString m_detail;
    QString m_filePath;
    QByteArray m_what;
};

} // namespace halvet
