/*
 * Generates random recovery keys, estimates the strength of passphrases and derives short key
 * fingerprints. The estimate first recognises keys in the generated format by their prefix; other
 * input is split into grapheme clusters, classified and scored by length, variety and the size of
 * the character pool. The score picks a KeyStrength, which has a fixed raw text for reading back
 * and a separate localized one for display.
 */
#include "MasterKeyGenerator.h"

#include "Platform/GraphemeClusters.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <cmath>

namespace halvet {
namespace {

const QString kKeyPrefix = QStringLiteral("HALV");

// CJK ideographs that carry a numeric value in the Unicode character database although their
// general category is a letter (Numeric_Type=Numeric from the Unihan data).
constexpr char32_t kIdeographicNumerals[] = {
    0x3405, 0x3483, 0x382A, 0x3B4D, 0x4E00, 0x4E03, 0x4E07, 0x4E09, 0x4E5D, 0x4E8C, 0x4E94,
    0x4E96, 0x4EBF, 0x4EC0, 0x4EDF, 0x4EE8, 0x4F0D, 0x4F70, 0x5104, 0x5146, 0x5169, 0x516B,
    0x516D, 0x5341, 0x5343, 0x5344, 0x5345, 0x534C, 0x53C1, 0x53C2, 0x53C3, 0x53C4, 0x56DB,
    0x58F1, 0x58F9, 0x5E7A, 0x5EFE, 0x5EFF, 0x5F0C, 0x5F0D, 0x5F0E, 0x5F10, 0x62FE, 0x634C,
    0x67D2, 0x6F06, 0x7396, 0x767E, 0x8086, 0x842C, 0x8CAE, 0x8CB3, 0x8D30, 0x9621, 0x9646,
    0x964C, 0x9678, 0x96F6, 0xF96B, 0xF973, 0xF978, 0xF9B2, 0xF9D1, 0xF9D3, 0xF9FD, 0x20001,
    0x20064, 0x200E2, 0x20121, 0x2092A, 0x20983, 0x2098C, 0x2099C, 0x20AEA, 0x20AFD, 0x20B19,
    0x22390, 0x22998, 0x23B1B, 0x2626D, 0x2F890,
};

struct CharacterClasses
{
    bool lower = false;
    bool upper = false;
    bool number = false;
    bool other = false;
};

// Classes may overlap: the small Roman numeral U+2173 is both lower and number. A caseless letter
// without a numeric value, such as most CJK ideographs, sets none.
CharacterClasses classify(const QString &cluster)
{
    CharacterClasses classes;
    const QList<uint> codePoints = cluster.toUcs4();
    if (codePoints.isEmpty())
        return classes;
    const char32_t first = codePoints.first();
    const bool single = codePoints.size() == 1;

    const QString lowered = cluster.toLower();
    const QString uppered = cluster.toUpper();
    // The case-mapping test covers clusters of several code points, such as a letter with a
    // combining accent: one that changes only when upper-cased counts as lower.
    classes.lower = (single && QChar::isLower(first)) || (lowered == cluster && uppered != cluster);
    classes.upper = (single && QChar::isUpper(first)) || (uppered == cluster && lowered != cluster);

    // The binary search needs the table in ascending order; an entry added out of place could be
    // missed.
    classes.number = QChar::isNumber(first)
                     || std::binary_search(std::begin(kIdeographicNumerals), std::end(kIdeographicNumerals), first);
    const bool letter = QChar::isLetter(first) || QChar::category(first) == QChar::Number_Letter;
    classes.other = !letter && !classes.number;
    return classes;
}

const QString kWeakWarning = QStringLiteral(
    "Low entropy (<60 bits). Vulnerable to offline GPU brute-force; use a generated 260-bit Master Key.");
const QString kModerateWarning = QStringLiteral(
    "Moderate strength. Consider a generated 260-bit Master Key for long-term cloud storage.");

} // namespace

const QString &MasterKeyGenerator::crockfordAlphabet()
{
    // 32 symbols, so each random one carries 5 bits. The letters I, L, O and U are absent.
    static const QString alphabet = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
    return alphabet;
}

QString MasterKeyGenerator::generateRecoveryKey(int groups)
{
    // Fewer than 8 groups are raised to 8, giving 32 symbols or 160 bits. 13 groups give 52
    // symbols, the 260 bits named in the warnings.
    const int groupCount = std::max(groups, 8);
    const QString &alphabet = crockfordAlphabet();
    // Draws from the operating system's random source, not from a seeded sequence.
    QRandomGenerator *random = QRandomGenerator::system();
    QStringList parts{kKeyPrefix};
    for (int group = 0; group < groupCount; ++group) {
        QString symbols;
        // 32 divides 2^64 exactly, so the remainder favours no symbol.
        for (int index = 0; index < 4; ++index)
            symbols.append(alphabet.at(qsizetype(random->generate64() % 32)));
        parts.append(symbols);
    }
    return parts.join(QLatin1Char('-'));
}

MasterKeyGenerator::Evaluation MasterKeyGenerator::evaluate(const QString &passphrase)
{
    // Returning here also keeps the uniqueness formula below from dividing by a zero length.
    if (passphrase.isEmpty())
        return {0, KeyStrength::weak, QStringLiteral("Passphrase cannot be empty.")};

    const QStringList clusters = GraphemeClusters::split(passphrase);

    const QString keyPrefix = kKeyPrefix + QLatin1Char('-');
    if (passphrase.startsWith(keyPrefix)) {
        const QStringList tail = GraphemeClusters::split(passphrase.mid(keyPrefix.size()));
        const auto symbols = std::count_if(tail.begin(), tail.end(),
                                           [](const QString &cluster) { return cluster != QLatin1String("-"); });
        // Hyphens only separate groups and carry no bits. 52 symbols give 260 and are accepted at
        // once; 51 give 255 and go on to the general estimate.
        const double keyBits = 5.0 * double(symbols);
        if (keyBits >= 256)
            return {keyBits, KeyStrength::highEntropy, std::nullopt};
    }

    // The pool depends on which classes occur anywhere in the passphrase, not on how often.
    CharacterClasses seen;
    for (const QString &cluster : clusters) {
        const CharacterClasses classes = classify(cluster);
        seen.lower |= classes.lower;
        seen.upper |= classes.upper;
        seen.number |= classes.number;
        seen.other |= classes.other;
    }
    int pool = 0;
    if (seen.lower)
        pool += 26;
    if (seen.upper)
        pool += 26;
    if (seen.number)
        pool += 10;
    if (seen.other)
        pool += 32;
    // Reached when no cluster has a class, for example with only non-numeric CJK ideographs;
    // log2(0) would otherwise make the result meaningless.
    if (pool == 0)
        pool = 26;

    const double length = double(clusters.size());
    const double distinct = double(QSet<QString>(clusters.begin(), clusters.end()).size());
    // Penalises repetition. "aaaaaaaa" has 1 distinct cluster in 8: 1/8 * 0.85 + 0.15 is about
    // 0.256, so 8 * 0.256 * log2(26) gives under 10 bits. The divisor stops at 12, so 12 different
    // clusters earn full credit at any length.
    const double uniqueness = std::min(1.0, distinct / std::min(length, 12.0) * 0.85 + 0.15);
    const double bits = length * uniqueness * std::log2(double(pool));

    // Lower bounds are inclusive: exactly 60 is moderate, 100 strong and 200 highEntropy. 16
    // distinct lower-case letters and digits have a pool of 36 and score about 82.7, so moderate.
    if (bits < 60)
        return {bits, KeyStrength::weak, kWeakWarning};
    if (bits < 100)
        return {bits, KeyStrength::moderate, kModerateWarning};
    if (bits < 200)
        return {bits, KeyStrength::strong, std::nullopt};
    return {bits, KeyStrength::highEntropy, std::nullopt};
}

// Keeps the first 8 bytes of the SHA-256 digest as 16 lower-case hex digits. The key is hashed
// exactly as given, so different case or hyphens give another fingerprint.
QString MasterKeyGenerator::keyFingerprint(const QString &key)
{
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(8).toHex());
}

// These texts do not depend on the language and are what keyStrengthFromRaw matches, so changing
// one makes the earlier text unreadable.
QString MasterKeyGenerator::rawValue(KeyStrength strength)
{
    switch (strength) {
    case KeyStrength::weak:
        return QStringLiteral("Weak");
    case KeyStrength::moderate:
        return QStringLiteral("Moderate");
    case KeyStrength::strong:
        return QStringLiteral("Strong");
    case KeyStrength::highEntropy:
        return QStringLiteral("Quantum-Resilient (256-bit+)");
    }
    return {};
}

// Compares against rawValue() itself, so the two directions cannot drift apart. The match is exact
// and case-sensitive, and a new strength must be added to this list to be found.
std::optional<MasterKeyGenerator::KeyStrength> MasterKeyGenerator::keyStrengthFromRaw(const QString &raw)
{
    for (const KeyStrength strength :
         {KeyStrength::weak, KeyStrength::moderate, KeyStrength::strong, KeyStrength::highEntropy}) {
        if (rawValue(strength) == raw)
            return strength;
    }
    return std::nullopt;
}

// For showing only: the Chinese labels do not convert back through keyStrengthFromRaw.
QString MasterKeyGenerator::displayName(KeyStrength strength, AppLanguage language)
{
    switch (strength) {
    case KeyStrength::weak:
        return localized(language, QStringLiteral("弱"), QStringLiteral("Weak"));
    case KeyStrength::moderate:
        return localized(language, QStringLiteral("一般"), QStringLiteral("Moderate"));
    case KeyStrength::strong:
        return localized(language, QStringLiteral("高强度"), QStringLiteral("Strong"));
    case KeyStrength::highEntropy:
        return localized(language, QStringLiteral("抗量子高熵 (256-bit+)"),
                         QStringLiteral("Quantum-Resilient (256-bit+)"));
    }
    return {};
}

} // namespace halvet
