#pragma once

#include "Localization/AppLanguage.h"

#include <QString>

namespace halvet {

// The strength line under a typed passphrase: "Strength: " with the rating and the estimated
// bits, green from 90 bits on.
class KeyStrengthLine
{
public:
    static QString text(const QString &passphrase, AppLanguage language);
    static bool isHigh(const QString &passphrase);
};

} // namespace halvet
