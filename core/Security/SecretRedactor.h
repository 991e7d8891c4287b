#pragma once

#include <QString>
#include <QStringList>

namespace halvet {

// Removes secrets from any text before it is logged, shown or sent: first the secrets the caller
// knows, then everything shaped like a secret. Pure functions, safe from any thread.
class SecretRedactor
{
public:
    // Eight bullets: what a known secret is replaced by.
    static const QString &mask();

    // Replaces every occurrence of each non-empty secret, longest first.
    static QString redact(const QString &text, const QStringList &secrets);

    // redact(), then the pattern rules (master keys, access key ids, secret environment
    // assignments, URL passwords, signed tokens, password-folder paths).
    static QString redactPatterns(const QString &text, const QStringList &extraSecrets);
};

} // namespace halvet
