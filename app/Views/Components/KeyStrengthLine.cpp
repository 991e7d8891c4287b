/*
 * Words the estimate of MasterKeyGenerator::evaluate() as a line of text and tells whether it
 * reaches 90 bits.
 */
#include "KeyStrengthLine.h"

#include "Security/MasterKeyGenerator.h"

#include <cmath>

namespace halvet {

QString KeyStrengthLine::text(const QString &passphrase, AppLanguage language)
{
    const MasterKeyGenerator::Evaluation evaluation = MasterKeyGenerator::evaluate(passphrase);
    // Cut off, not rounded, so the number agrees with isHigh(): 89.9 bits shows as ~89, where
    // rounding would show 90 for a key that is not high.
    const QString bits = QString::number(qint64(std::trunc(evaluation.estimatedEntropyBits)));
    return localized(language, QStringLiteral("强度评估："), QStringLiteral("Strength: "))
        + MasterKeyGenerator::displayName(evaluation.strength, language) + QStringLiteral(" (~") + bits
        + QStringLiteral(" bits)");
}

bool KeyStrengthLine::isHigh(const QString &passphrase)
{
    return MasterKeyGenerator::evaluate(passphrase).estimatedEntropyBits >= 90;
}

} // namespace halvet
