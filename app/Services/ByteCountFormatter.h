#pragma once

#include "Localization/AppLanguage.h"

#include <QString>
#include <QtGlobal>

namespace halvet {

// Byte counts as file managers show file sizes: decimal units (1 KB = 1000 bytes), whole bytes
// below 1 KB, whole kilobytes, megabytes to one decimal and larger units to two (trailing zeros
// dropped), and "Zero KB" / "零 KB" for nothing.
class ByteCountFormatter
{
public:
    static QString fileStyle(qint64 bytes, AppLanguage language);
};

} // namespace halvet
