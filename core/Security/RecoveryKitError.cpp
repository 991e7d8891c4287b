/*
 * Builds recovery kit errors through one factory per kind and words their text, adding the
 * caller's message for the two kinds that carry one.
 */
#include "RecoveryKitError.h"

namespace halvet {

// Calls description() while the object is still being built, which works because description()
// reads just m_kind and m_message, both set by then.
RecoveryKitError::RecoveryKitError(Kind kind, QString message)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_what(description().toStdString())
{
}

RecoveryKitError RecoveryKitError::fileWriteFailed(const QString &message)
{
    return {Kind::fileWriteFailed, message};
}

RecoveryKitError RecoveryKitError::parseFailed(const QString &message)
{
    return {Kind::parseFailed, message};
}

RecoveryKitError RecoveryKitError::pdfContextCreationFailed()
{
    return {Kind::pdfContextCreationFailed, {}};
}

QString RecoveryKitError::description() const
{
    switch (m_kind) {
    case Kind::fileWriteFailed:
        return QStringLiteral("Failed to write Recovery Kit PDF: ") + m_message;
    case Kind::parseFailed:
        return QStringLiteral("Failed to parse Recovery Kit PDF: ") + m_message;
    case Kind::pdfContextCreationFailed:
        return QStringLiteral("Failed to initialize Qt PDF context.");
    }
    return {};
}

} // namespace halvet
