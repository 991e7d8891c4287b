/*
 * Declares the exception for recovery kit failures, made through the static factories because the
 * constructor is private.
 */
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace halvet {

// Failure to write or read a recovery kit.
class RecoveryKitError : public std::exception
{
public:
    enum class Kind {
        fileWriteFailed,          // message
        parseFailed,              // message
        pdfContextCreationFailed,
    };

    static RecoveryKitError fileWriteFailed(const QString &message);
    static RecoveryKitError parseFailed(const QString &message);
    static RecoveryKitError pdfContextCreationFailed();

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString description() const;
    const char *what() const noexcept override { return m_what.c_str(); }

    bool operator==(const RecoveryKitError &other) const
    {
        return m_kind == other.m_kind && m_message == other.m_message;
    }

private:
    RecoveryKitError(Kind kind, QString message);

    Kind m_kind;
    QString m_message;
    // Must stay declared after m_kind and m_message, since members are initialised in this order
    // and the text is built from both. Holding it here keeps the pointer from what() valid while
    // the exception lives.
    std::string m_what;
};

} // namespace halvet
