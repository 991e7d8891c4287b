// The redactor. The input is the text and then the secrets, cut at NUL characters. Properties:
// no secret the caller names is left in the result of redact() (a secret holding the mask's own
// bullet aside), nor, for secrets of the usual shape (lower-case letters and digits, twelve or
// more), in the result of redactPatterns().

#include "FuzzInput.h"
#include "Security/SecretRedactor.h"

#include <QRegularExpression>

using namespace halvet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList parts = fuzz::text(data, size).split(QChar(0));
    const QString text = parts.takeFirst();
    const QStringList secrets = parts.mid(0, 8);

    const QString redacted = SecretRedactor::redact(text, secrets);
    const QString patterned = SecretRedactor::redactPatterns(text, secrets);
    static const QRegularExpression usualShape(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9]{12,}")));
    for (const QString &secret : secrets) {
        if (secret.isEmpty() || secret.contains(SecretRedactor::mask().at(0)))
            continue;
        fuzz::check(!redacted.contains(secret), "redact() leaves no named secret", secret);
        if (usualShape.match(secret).hasMatch())
            fuzz::check(!patterned.contains(secret), "redactPatterns() leaves no named secret", secret);
    }
    return 0;
}
