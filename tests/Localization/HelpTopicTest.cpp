/*
 * Checks the help texts behind each topic: the stored key, the Chinese and English title, body and
 * technical note, and the functions that pick one of them by language. The first test walks
 * through the whole list for rules that hold for each topic. The others compare chosen texts and
 * keys word for word and show that the system language is looked up anew at each call. A change to
 * a text quoted here has to be made in both places.
 */
#include "Localization/HelpTopic.h"
#include "Localization/PreferredLanguages.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace halvet;

TEST(HelpTopicTest, EveryTopicHasItsTextsInBothLanguages)
{
    const QList<HelpTopic> topics = allHelpTopics();
    // The size and both ends are fixed on purpose: a topic added, removed or moved to either end
    // has to be entered here too.
    EXPECT_EQ(topics.size(), 26);
    EXPECT_EQ(topics.first(), HelpTopic::backupPlans);
    EXPECT_EQ(topics.last(), HelpTopic::launchAtLogin);

    // A set drops duplicates, so two topics sharing a key would leave it smaller than the list at
    // the end of the test.
    QSet<QString> keys;
    for (auto topic : topics) {
        const QString key = rawValue(topic);
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(key.isEmpty());
        keys.insert(key);
        // The key has to lead back to the same topic, or a stored key would open another help
        // text.
        EXPECT_EQ(helpTopicFromRaw(key), topic);

        const HelpTopicTexts &t = texts(topic);
        for (const QString &text : {t.titleZh, t.titleEn, t.bodyZh, t.bodyEn})
            EXPECT_FALSE(text.trimmed().isEmpty());
        // Chinese and English texts are not mixed up.
        EXPECT_NE(t.titleZh, t.titleEn);
        // Catches a text pasted into both languages. The technical notes are left out of this,
        // since some, such as a shell command, are the same in both.
        EXPECT_NE(t.bodyZh, t.bodyEn);
        // This one topic has no technical note; the test below checks that it is empty in both
        // languages.
        if (topic != HelpTopic::recoveryKit) {
            EXPECT_FALSE(t.techZh.isEmpty());
            EXPECT_FALSE(t.techEn.isEmpty());
        }

        // The functions must return the table's own text for each language, so a swapped pair or a
        // mixed-up field fails here.
        EXPECT_EQ(title(topic, AppLanguage::zhHans), t.titleZh);
        EXPECT_EQ(title(topic, AppLanguage::en), t.titleEn);
        EXPECT_EQ(body(topic, AppLanguage::zhHans), t.bodyZh);
        EXPECT_EQ(body(topic, AppLanguage::en), t.bodyEn);
        EXPECT_EQ(technicalNote(topic, AppLanguage::zhHans), t.techZh);
        EXPECT_EQ(technicalNote(topic, AppLanguage::en), t.techEn);

        // This build stores secrets in the keyring: no text may send the user to the Keychain.
        for (const QString &text : {t.titleZh, t.titleEn, t.bodyZh, t.bodyEn, t.techZh, t.techEn}) {
            // Both words are searched in all six texts, as an English term can slip into a Chinese
            // text.
            EXPECT_FALSE(text.contains(QStringLiteral("Keychain")));
            EXPECT_FALSE(text.contains(QStringLiteral("钥匙串")));
        }
    }
    EXPECT_EQ(keys.size(), topics.size());
}

TEST(HelpTopicTest, SpotChecksOfExactTexts)
{
    EXPECT_EQ(title(HelpTopic::backupPlans, AppLanguage::zhHans), QStringLiteral("什么是「备份计划」"));
    EXPECT_EQ(title(HelpTopic::backupPlans, AppLanguage::en), QStringLiteral("What is a Backup Plan?"));
    EXPECT_EQ(body(HelpTopic::sshTofu, AppLanguage::en),
              QStringLiteral("Pins your NAS server’s Ed25519 host fingerprint on first connection to prevent spoofing, "
                             "running strictly non-interactively in background jobs."));
    // Linux has no file-access setting to point at: the note gives the command a sandbox needs.
    EXPECT_EQ(technicalNote(HelpTopic::fullDiskAccess, AppLanguage::zhHans),
              QStringLiteral("flatpak override --user --filesystem=home app.halvet.Halvet"));
    EXPECT_EQ(technicalNote(HelpTopic::fullDiskAccess, AppLanguage::en),
              QStringLiteral("flatpak override --user --filesystem=home app.halvet.Halvet"));
    EXPECT_EQ(technicalNote(HelpTopic::staleLock, AppLanguage::zhHans),
              QStringLiteral("对应退出码 Exit 11 · 清理命令 restic unlock"));
    // restic on Linux has no --exclude-cloud-files: the note says so instead of promising it.
    EXPECT_EQ(technicalNote(HelpTopic::cloudPlaceholders, AppLanguage::zhHans),
              QStringLiteral("restic 仅在 Windows 与 macOS 上提供 --exclude-cloud-files：在 Linux 上此开关不改变备份内容"));
    EXPECT_EQ(technicalNote(HelpTopic::cloudPlaceholders, AppLanguage::en),
              QStringLiteral("restic offers --exclude-cloud-files on Windows and macOS only: on Linux this switch leaves "
                             "the backup unchanged"));
    EXPECT_EQ(technicalNote(HelpTopic::customGlobs, AppLanguage::zhHans),
              QStringLiteral("常用示例：*.tmp、*.iso、**/Cache/**、.DS_Store"));
    EXPECT_EQ(body(HelpTopic::masterKey, AppLanguage::en),
              QStringLiteral("Generated via CSPRNG and stored exclusively in your Linux Login keyring. Neither Halvet nor "
                             "your storage provider can recover a lost key—always export a Recovery Kit."));

    // A topic without a note answers with an empty string, not with text from the other language.
    for (auto language : {AppLanguage::zhHans, AppLanguage::en})
        EXPECT_EQ(technicalNote(HelpTopic::recoveryKit, language), QString());
    EXPECT_EQ(technicalNote(HelpTopic::masterKey, AppLanguage::zhHans),
              QStringLiteral("Crockford Base32 · AES-256-CTR + Poly1305-AES + scrypt"));
    // The note lists algorithm names only, so it needs no translation and is compared with the
    // Chinese one checked just above.
    EXPECT_EQ(technicalNote(HelpTopic::masterKey, AppLanguage::en),
              technicalNote(HelpTopic::masterKey, AppLanguage::zhHans));
}

TEST(HelpTopicTest, KeysMatchExactly)
{
    // Keys are written with underscores, unlike the enumerators, so one cannot be derived from the
    // other by name alone.
    EXPECT_EQ(rawValue(HelpTopic::wakeCatchup), QStringLiteral("wake_catchup"));
    EXPECT_EQ(rawValue(HelpTopic::multiDest321), QStringLiteral("multi_dest_321"));
    EXPECT_EQ(helpTopicFromRaw(QStringLiteral("partial_warning_exit3")), HelpTopic::partialWarningExit3);
    // Near misses give no topic: other case, a trailing space, missing or extra underscores, the
    // enumerator's own spelling, or nothing at all.
    for (const char *key : {"wake_catch_up", "Wake_Catchup", "wake_catchup ", "wakecatchup", "wakeCatchup", ""})
        EXPECT_EQ(helpTopicFromRaw(QString::fromUtf8(key)), std::nullopt) << key;
}

TEST(HelpTopicTest, SystemLanguageIsReadAtEveryCall)
{
    {
        // The block ends this override before the next begins, so the same call is answered from
        // two separate lists.
        PreferredLanguages::ScopedOverride chinese({QStringLiteral("zh-Hans-CN")});
        EXPECT_EQ(title(HelpTopic::integrityCheck, AppLanguage::system), QStringLiteral("数据完整性校验"));
    }
    PreferredLanguages::ScopedOverride english({QStringLiteral("en-US")});
    EXPECT_EQ(title(HelpTopic::integrityCheck, AppLanguage::system), QStringLiteral("Integrity Verification"));
}
