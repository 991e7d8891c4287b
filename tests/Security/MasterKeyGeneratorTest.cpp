/*
 * Checks the recovery keys the generator produces and how it rates keys and free passphrases.
 * Random output is tested by shape and by the set of symbols seen, ratings by fixed figures. A
 * text with the key prefix and enough symbols is rated by a rule of its own, and everything else
 * by a general rule based on length, character pool and repetition. The remaining tests pin down
 * fingerprints and strength names.
 */
#include "Security/MasterKeyGenerator.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace halvet {
namespace {

using Strength = MasterKeyGenerator::KeyStrength;

// The two warnings are compared in full, so a change of wording in the generator has to be
// repeated here.
const QString kLowWarning = QStringLiteral(
    "Low entropy (<60 bits). Vulnerable to offline GPU brute-force; use a generated 260-bit Master Key.");
const QString kModerateWarning =
    QStringLiteral("Moderate strength. Consider a generated 260-bit Master Key for long-term cloud storage.");

TEST(MasterKeyGeneratorTest, GeneratedKeysHaveTheKeyFormatAndDiffer)
{
    // The character class leaves out I, L, O and U, as the 32-symbol alphabet does.
    const QRegularExpression thirteenGroups(QStringLiteral("^HALV(-[0-9A-HJKMNP-TV-Z]{4}){13}$"));
    const QString first = MasterKeyGenerator::generateRecoveryKey(13);
    const QString second = MasterKeyGenerator::generateRecoveryKey(13);
    // 4 letters of prefix plus 13 groups of a hyphen and 4 symbols: 4 + 13 × 5 = 69.
    EXPECT_EQ(first.size(), 69);
    EXPECT_TRUE(thirteenGroups.match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, second);

    // Requests for too few groups, zero and negative ones included, are raised to eight: 4 + 8 × 5
    // = 44 characters with 8 hyphens.
    for (const int asked : {3, 0, -4}) {
        const QString key = MasterKeyGenerator::generateRecoveryKey(asked);
        EXPECT_EQ(key.size(), 44) << asked;
        EXPECT_EQ(key.count(QLatin1Char('-')), 8) << asked;
    }
}

TEST(MasterKeyGeneratorTest, EverySymbolOfTheAlphabetTurnsUp)
{
    EXPECT_EQ(MasterKeyGenerator::crockfordAlphabet(), QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ"));
    QSet<QChar> seen;
    // 40 keys of 52 symbols make 2080 draws. If they are uniform, the chance that some symbol is
    // missing is about 1 in 10^27, so a failure points at the generator and not at bad luck.
    // mid(5) drops the fixed "HALV-", which would otherwise add letters that were not drawn.
    for (int round = 0; round < 40; ++round) {
        for (const QChar symbol : MasterKeyGenerator::generateRecoveryKey(13).mid(5))
            if (symbol != QLatin1Char('-'))
                seen.insert(symbol);
    }
    EXPECT_EQ(seen.size(), 32);
}

TEST(MasterKeyGeneratorTest, GeneratedKeysRateByTheKeyRuleFromFiftyTwoSymbols)
{
    const auto key = MasterKeyGenerator::evaluate(MasterKeyGenerator::generateRecoveryKey(13));
    // 52 symbols at 5 bits each make 260, and the top band carries no warning.
    EXPECT_EQ(key, (MasterKeyGenerator::Evaluation{260, Strength::highEntropy, std::nullopt}));

    // 32 symbols (8 groups) are rated by the general rule over the whole text.
    const auto eightGroups = MasterKeyGenerator::evaluate(QStringLiteral("HALV-ABCD-EFGH-JKMN-PQRS-TVWX-YZ01-2345-6789"));
    // The key rule would have given 32 × 5 = 160.
    EXPECT_NE(eightGroups.estimatedEntropyBits, 160);

    const QString fiftyOne = QStringLiteral("HALV-") + QString(51, QLatin1Char('A'));
    // The key rule counts symbols and ignores grouping and repetition: two runs of 26 equal
    // letters still rate 260, while 51 symbols fall short.
    const QString fiftyTwo = QStringLiteral("HALV-") + QString(26, QLatin1Char('A')) + QStringLiteral("-")
                             + QString(26, QLatin1Char('B'));
    EXPECT_NE(MasterKeyGenerator::evaluate(fiftyOne).strength, Strength::highEntropy);
    EXPECT_EQ(MasterKeyGenerator::evaluate(fiftyTwo), (MasterKeyGenerator::Evaluation{260, Strength::highEntropy, {}}));
    // The prefix is case-sensitive, so this text drops to the general rule: 58 × log2(84) =
    // 370.75, times 0.15 + 0.85 × 7/12, gives 239.446.
    QString lowerPrefix = fiftyTwo;
    lowerPrefix.replace(0, 4, QStringLiteral("halv"));
    // General rule: 58 characters, 7 distinct, pool 26 + 26 + 32.
    EXPECT_NEAR(MasterKeyGenerator::evaluate(lowerPrefix).estimatedEntropyBits, 239.446, 0.001);
}

TEST(MasterKeyGeneratorTest, PassphrasesRateByPoolLengthAndRepetition)
{
    struct Case
    {
        QString passphrase;
        double bits;
        Strength strength;
        std::optional<QString> warning;
    };
    // The figures fit characters × log2(pool) × (0.15 + 0.85 × distinct / min(characters, 12)),
    // the quotient counting at most 1. For "abcdefga" that is 8 × 4.700 × 0.89375 = 33.608; twelve
    // equal letters keep just 0.2208 of 56.405. A lone space falls into the pool of 32 and gives
    // 5.
    const Case cases[] = {
        {QString(), 0, Strength::weak, QStringLiteral("Passphrase cannot be empty.")},
        {QStringLiteral("abcdefga"), 33.608, Strength::weak, kLowWarning},           // 8 lower, 7 distinct
        {QStringLiteral("aB3!cD4@eF5#").left(12), 78.655, Strength::moderate, kModerateWarning},
        {QStringLiteral("aB3!cDeFgHiJkLmNoPqR"), 131.092, Strength::strong, std::nullopt},
        {QStringLiteral("aB3!cDeFgHiJkLmNoPqRsTuVwXyZ012"), 203.193, Strength::highEntropy, std::nullopt},
        {QString(12, QLatin1Char('z')), 12.456, Strength::weak, kLowWarning},
        {QStringLiteral(" "), 5, Strength::weak, kLowWarning},
        {QStringLiteral("安全备份密码"), 28.203, Strength::weak, kLowWarning},        // pool 26
        {QStringLiteral("一二三四"), 13.288, Strength::weak, kLowWarning},             // numerals: pool 10
        {QStringLiteral("e\u0301e\u0301e\u0301"), 6.110, Strength::weak, kLowWarning}, // 3 clusters, 1 distinct
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.passphrase.toStdString());
        const auto evaluation = MasterKeyGenerator::evaluate(testCase.passphrase);
        EXPECT_NEAR(evaluation.estimatedEntropyBits, testCase.bits, 0.001);
        EXPECT_EQ(evaluation.strength, testCase.strength);
        EXPECT_EQ(evaluation.warning, testCase.warning);
    }
}

TEST(MasterKeyGeneratorTest, ThresholdsBelongToTheUpperBand)
{
    // 2^5 = 32 symbols of pool 32 ("other" only) give 5 bits each: 12, 20 and 40 distinct ones
    // land exactly on 60, 100 and 200.
    const auto others = [](int count) {
        QString text;
        // Consecutive code points keep the characters distinct, so repetition takes nothing off
        // the exact totals.
        for (int index = 0; index < count; ++index)
            text.append(QChar(0x2190 + index)); // arrows: neither letters nor numbers
        return text;
    };
    EXPECT_EQ(MasterKeyGenerator::evaluate(others(12)).strength, Strength::moderate);
    EXPECT_EQ(MasterKeyGenerator::evaluate(others(20)).strength, Strength::strong);
    EXPECT_EQ(MasterKeyGenerator::evaluate(others(40)).strength, Strength::highEntropy);
    EXPECT_DOUBLE_EQ(MasterKeyGenerator::evaluate(others(20)).estimatedEntropyBits, 100);
}

TEST(MasterKeyGeneratorTest, FingerprintIsTheStartOfTheSHA256OfTheExactText)
{
    EXPECT_EQ(MasterKeyGenerator::keyFingerprint(QStringLiteral("abc")), QStringLiteral("baf8c0fe30fb3ea1"));
    // Empty text has a fingerprint too: the first 8 bytes of the SHA-256 of no input, written as
    // 16 lowercase hex digits.
    EXPECT_EQ(MasterKeyGenerator::keyFingerprint(QString()), QStringLiteral("e3087984750d5427"));
    const QString key = MasterKeyGenerator::generateRecoveryKey(13);
    const QString fingerprint = MasterKeyGenerator::keyFingerprint(key);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(fingerprint).hasMatch());
    // A trailing space changes the result, so nothing is trimmed before hashing.
    EXPECT_NE(MasterKeyGenerator::keyFingerprint(key + QLatin1Char(' ')), fingerprint);
}

TEST(MasterKeyGeneratorTest, StrengthRawValuesAndNames)
{
    EXPECT_EQ(MasterKeyGenerator::keyStrengthFromRaw(QStringLiteral("Quantum-Resilient (256-bit+)")), Strength::highEntropy);
    // The lookup takes the exact raw text; the lowercase enumerator name is not accepted and gives
    // no value instead of a default.
    EXPECT_EQ(MasterKeyGenerator::keyStrengthFromRaw(QStringLiteral("weak")), std::nullopt);
    EXPECT_EQ(MasterKeyGenerator::displayName(Strength::strong, AppLanguage::zhHans), QStringLiteral("高强度"));
    EXPECT_EQ(MasterKeyGenerator::displayName(Strength::highEntropy, AppLanguage::zhHans),
              QStringLiteral("抗量子高熵 (256-bit+)"));
    EXPECT_EQ(MasterKeyGenerator::displayName(Strength::moderate, AppLanguage::en), QStringLiteral("Moderate"));
}

} // namespace
} // namespace halvet
