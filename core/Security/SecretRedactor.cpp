#include "SecretRedactor.h"

#include "Platform/GraphemeClusters.h"

#include <QList>
#include <QRegularExpression>
#include <algorithm>

namespace halvet {
namespace {

struct PatternRule
{
    QRegularExpression expression;
    QString replacement; // QString::replace() template: \1, \2 for the capture groups
};

// Compiled once per process (the static's initialisation is thread-safe). A rule whose
// expression does not compile is left out.
const QList<PatternRule> &patternRules()
{
    static const QList<PatternRule> rules = [] {
        const QString bullets = SecretRedactor::mask();
        const struct
        {
            const char *pattern;
            QString replacement;
        } table[] = {
            // Master keys and anything shaped like one: the prefix, then three or more groups of four
            // letters or digits joined by hyphens (a generated key has at least eight), in any case;
            // the rest of the token goes with it. Words that merely begin with the product name and
            // a hyphen ("Halvet-Restore-…", "halvet-diagnostics.log", a bucket "halvet-offsite-usw2")
            // stay as they are.
            {"(?i)HALV(?:ET)?(?:-[A-Z0-9]{4}){3,}[A-Z0-9-]*", QStringLiteral("HALV-••••-REDACTED")},
            // Long-term S3 access key identifiers.
            {"AKIA[A-Z0-9]{16}", QStringLiteral("AKIA") + bullets + QStringLiteral("REDACTED")},
            // Secret environment assignments with "=" or ":".
            {"(?i)(AWS_SECRET_ACCESS_KEY|AWS_SESSION_TOKEN|RESTIC_PASSWORD|RESTIC_PASSWORD_FILE|SSH_ASKPASS)"
             "\\s*([:=])\\s*\\S+",
             QStringLiteral("\\1\\2") + bullets},
            // A password inside a URL.
            {"(https?|sftp|s3)://([^:@/\\s]+):([^@/\\s]+)@", QStringLiteral("\\1://\\2:") + bullets + QStringLiteral("@")},
            // Signed tokens (first two dotted parts).
            {"eyJ[A-Za-z0-9_-]{10,}\\.[A-Za-z0-9_-]{20,}", QStringLiteral("eyJ••••.REDACTED")},
            // Paths into the private password folders.
            {"halvet-pw-[0-9A-Fa-f-]+/\\S+", QStringLiteral("halvet-pw-REDACTED")},
        };
        QList<PatternRule> compiled;
        for (const auto &entry : table) {
            // Unicode properties make \s and \S cover every Unicode white space, not only ASCII.
            QRegularExpression expression(QString::fromUtf8(entry.pattern),
                                          QRegularExpression::UseUnicodePropertiesOption);
            if (expression.isValid()) {
                expression.optimize();
                compiled.append({expression, entry.replacement});
            }
        }
        return compiled;
    }();
    return rules;
}

} // namespace

const QString &SecretRedactor::mask()
{
    static const QString bullets = QStringLiteral("••••••••");
    return bullets;
}

QString SecretRedactor::redact(const QString &text, const QStringList &secrets)
{
    if (text.isEmpty())
        return text;

    QList<std::pair<qsizetype, QString>> ordered;
    for (const QString &secret : secrets) {
        if (!secret.isEmpty())
            ordered.append({GraphemeClusters::count(secret), secret});
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto &left, const auto &right) { return left.first > right.first; });

    QString result = text;
    for (const auto &entry : ordered)
        result.replace(entry.second, mask(), Qt::CaseSensitive);
    return result;
}

QString SecretRedactor::redactPatterns(const QString &text, const QStringList &extraSecrets)
{
    if (text.isEmpty())
        return text;
    QString result = redact(text, extraSecrets);
    for (const PatternRule &rule : patternRules())
        result.replace(rule.expression, rule.replacement);
    return result;
}

} // namespace halvet
