/*
 * Turns a byte count into short display text. It handles zero and counts below 1000 first, then
 * divides by 1000 until the rounded value fits its unit, and puts the sign back at the end.
 */
#include "ByteCountFormatter.h"

#include <array>
#include <cmath>

namespace halvet {

QString ByteCountFormatter::fileStyle(qint64 bytes, AppLanguage language)
{
    if (bytes == 0)
        return localized(language, QStringLiteral("0 KB"), QStringLiteral("Zero KB"));
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    // Converted to double before abs, because negating the smallest qint64 would overflow.
    const double magnitude = std::abs(double(bytes));
    if (magnitude < 1000) {
        const QString count = sign + QString::number(qint64(magnitude));
        if (resolved(language) == ResolvedLanguage::zh)
            return count + QStringLiteral(" 字节");
        return count + (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    }

    struct Unit
    {
        const char *name;
        int decimals;
    };
    static constexpr std::array<Unit, 6> units{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    // With 999950 bytes the value is 999.95, which rounds to 1000 KB, so it moves on to 0.99995
    // and prints as "1 MB".
    double value = magnitude / 1000;
    size_t index = 0;
    // A value that rounds up to 1000 of a unit is shown in the next one.
    while (index + 1 < units.size()
           && std::round(value * std::pow(10, units[index].decimals)) >= 1000 * std::pow(10, units[index].decimals)) {
        value /= 1000;
        ++index;
    }
    QString number = QString::number(value, 'f', units[index].decimals);
    // Without a decimal point the zeros are significant: "100" must stay "100", while "1.0"
    // becomes "1".
    if (number.contains(QLatin1Char('.'))) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char('.')))
            number.chop(1);
    }
    return sign + number + QLatin1Char(' ') + QLatin1String(units[index].name);
}

} // namespace halvet
