#pragma once

#include "Localization/AppLanguage.h"

#include <QString>
#include <optional>

namespace halvet {

// Master keys (restic repository passwords): generation, a strength estimate for typed
// passphrases, and the short fingerprint that recognises a key without showing it.
class MasterKeyGenerator
{
public:
    enum class KeyStrength { weak, moderate, strong, highEntropy };

    struct Evaluation
    {
        double estimatedEntropyBits = 0;
        KeyStrength strength = KeyStrength::weak;
        std::optional<QString> warning;

        bool operator==(const Evaluation &) const = default;
    };

    // Crockford's base32 symbols; a symbol's value is its position.
    static const QString &crockfordAlphabet();

    // "HALV" followed by `groups` groups of four random symbols (at least 8 groups), joined by "-".
    static QString generateRecoveryKey(int groups);

    static Evaluation evaluate(const QString &passphrase);

    // The first 8 bytes of the SHA-256 of the key's UTF-8 bytes, as 16 lower-case hex digits.
    static QString keyFingerprint(const QString &key);

    static QString rawValue(KeyStrength strength);
    static std::optional<KeyStrength> keyStrengthFromRaw(const QString &raw);
    static QString displayName(KeyStrength strength, AppLanguage language);
};

} // namespace halvet
