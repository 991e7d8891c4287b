/*
 * Checks the state objects behind the settings pages on their own, with no window, view model or
 * engine. A test hands a page a plain struct of inputs and callbacks that record into local
 * variables, then reads back the texts, colours and flags the page derives. Data goes in through
 * setInputs; what the user does goes in through calls such as chooseLanguage or sliderReleased and
 * comes out at the callbacks. The callbacks only record, so a test that wants to see the program's
 * answer to an action passes new inputs itself. The text sheet is filled through its show methods
 * instead, and the notices reader is run on files in a temporary folder.
 */
#include "Services/ByteCountFormatter.h"
#include "Views/Settings/SettingsAboutPageState.h"
#include "Views/Settings/SettingsCachePageState.h"
#include "Views/Settings/SettingsGeneralPageState.h"
#include "Views/Settings/SettingsTextSheetState.h"
#include "Views/Settings/ThirdPartyNotices.h"
#include "Views/Style/Theme.h"

#include <QDir>
#include <QMetaProperty>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// One page goes from English to Chinese inputs, then its controls are pressed and the recorded
// calls are compared as one ordered list. That single comparison catches a callback wired to the
// wrong control, a call made twice and a call made for a rejected choice.
TEST(SettingsGeneralPageStateTest, OptionsTextsAndControls)
{
    SettingsGeneralPageState page;
    QStringList calls;
    // The actions are matched by position. Several take a single bool, so swapping two of them
    // would still compile and show up only in the recorded strings.
    page.setActions({
        [&](AppLanguage language) { calls << QStringLiteral("language ") + rawValue(language); },
        [&](AppAppearance appearance) { calls << QStringLiteral("appearance ") + rawValue(appearance); },
        [&](bool on) { calls << QStringLiteral("login %1").arg(on); },
        [&] { calls << QStringLiteral("login items"); },
        [&](bool shown) { calls << QStringLiteral("tray icon %1").arg(shown); },
        [&](bool on) { calls << QStringLiteral("failure %1").arg(on); },
        [&](bool on) { calls << QStringLiteral("success %1").arg(on); },
        [&] { calls << QStringLiteral("refresh"); },
        [&] { calls << QStringLiteral("guide"); },
    });
    SettingsGeneralPageState::Inputs inputs;
    // Only the language is set, so the expectations that follow also fix the defaults of the other
    // inputs: no full disk access, tray icon shown, no updater.
    inputs.language = AppLanguage::en;
    page.setInputs(inputs);
    const auto titles = [&](const QVariantList &options) {
        QStringList list;
        for (const QVariant &option : options)
            list << option.toMap()[QStringLiteral("title")].toString();
        return list;
    };
    // Each language is named in itself whatever the page's language is; only the system default
    // entry is translated, as the Chinese round below shows.
    EXPECT_EQ(titles(page.languageOptions()), (QStringList{"System Default", "简体中文", "English"}));
    // The system default takes index 0, which puts English at 2.
    EXPECT_EQ(page.languageIndex(), 2);
    EXPECT_EQ(page.fileAccessStatus(), QStringLiteral("Not granted yet (regular dev folders work; follow the guide to grant)"));
    EXPECT_EQ(page.fileAccessColor(), Theme::shared()->orange());
    EXPECT_FALSE(page.hideTrayIcon());
    EXPECT_FALSE(page.showsAutoUpdateRow());

    inputs.language = AppLanguage::zhHans;
    inputs.hasFullDiskAccess = true;
    // The input says whether the icon is shown, the switch whether it is hidden, so false here
    // turns the switch on.
    inputs.showMenuBarIcon = false;
    inputs.hasSoftwareUpdater = true;
    page.setInputs(inputs);
    EXPECT_EQ(titles(page.languageOptions()), (QStringList{"跟随系统", "简体中文", "English"}));
    EXPECT_EQ(titles(page.appearanceOptions()), (QStringList{"跟随系统", "浅色", "深色"}));
    EXPECT_EQ(page.systemGroupTitle(), QStringLiteral("系统"));
    EXPECT_EQ(page.fileAccessStatus(), QStringLiteral("✓ 已授权（可读取桌面、文档与全盘目录）"));
    EXPECT_EQ(page.fileAccessColor(), Theme::shared()->green());
    EXPECT_TRUE(page.hideTrayIcon());
    EXPECT_TRUE(page.showsAutoUpdateRow());

    page.chooseLanguage(1);
    // The three languages have the indexes 0 to 2. Index 7 names none of them and has to be
    // ignored, so the list below holds a single language call.
    page.chooseLanguage(7);
    page.chooseAppearance(2);
    page.switchLaunchAtLogin(true);
    page.openLoginItemsSettings();
    // The switch is turned round before the callback sees it: hiding is recorded as "tray icon 0",
    // showing again as "tray icon 1".
    page.switchHideTrayIcon(true);
    page.switchHideTrayIcon(false);
    page.switchNotifyOnFailure(false);
    page.switchNotifyOnSuccess(true);
    // Opening the guide makes two calls, refresh and then guide, so the recorded list ends with
    // both in that order.
    page.openGuide();
    EXPECT_EQ(calls, (QStringList{"language zh-Hans", "appearance dark", "login 1", "login items", "tray icon 0",
                                  "tray icon 1", "failure 0", "success 1", "refresh", "guide"}));
}

// The automatic-check row shows only with an updater; its switch acts only through an update
// controller, and without one it is disabled and its caption says why.
TEST(SettingsGeneralPageStateTest, TheAutomaticUpdateSwitchActsOnlyThroughAController)
{
    // The first three fields go into the inputs; shown, enabled and caption are what the page has
    // to derive from them.
    struct Case
    {
        bool updater, controller;
        AppLanguage language;
        bool shown, enabled;
        const char *caption;
    };
    // In these rows the caption changes with the controller and the language, not with the
    // updater: the first row is hidden and still carries the caption of a switch that cannot act.
    const Case cases[] = {
        {false, false, AppLanguage::en, false, false, "Unavailable on Linux: your package manager updates Halvet"},
        {true, false, AppLanguage::en, true, false, "Unavailable on Linux: your package manager updates Halvet"},
        {true, false, AppLanguage::zhHans, true, false, "Linux 上不可用：由系统的软件包管理器更新 Halvet"},
        {true, true, AppLanguage::en, true, true, "Checks for new releases automatically"},
        {true, true, AppLanguage::zhHans, true, true, "定期后台检查新版本"},
    };
    for (const Case &c : cases) {
        // The same three checks run for each row, so the trace is what tells which row failed.
        SCOPED_TRACE(testing::Message() << "updater " << c.updater << ", controller " << c.controller << ", "
                                        << rawValue(c.language).toStdString());
        SettingsGeneralPageState page;
        SettingsGeneralPageState::Inputs inputs;
        inputs.language = c.language;
        inputs.hasSoftwareUpdater = c.updater;
        inputs.softwareUpdaterHasController = c.controller;
        page.setInputs(inputs);
        EXPECT_EQ(page.showsAutoUpdateRow(), c.shown);
        EXPECT_EQ(page.autoUpdateSwitchEnabled(), c.enabled);
        EXPECT_EQ(page.autoUpdateCaption(), QString::fromUtf8(c.caption));
    }
}

// Two inputs can put a message beside the switch: the text of a failed change, which wins, and the
// flag for an entry whose program is gone, for which the page words the message itself.
TEST(SettingsGeneralPageStateTest, ARefusedLaunchAtLoginChangeSaysWhyBesideTheSwitch)
{
    SettingsGeneralPageState page;
    SettingsGeneralPageState::Inputs inputs;
    page.setInputs(inputs);
    EXPECT_FALSE(page.showsLaunchAtLoginError());
    inputs.launchAtLoginError = QStringLiteral("Could not write the autostart entry /x: denied");
    page.setInputs(inputs);
    // The switch follows its own input, which is still off; an error message does not turn it on.
    EXPECT_FALSE(page.launchAtLogin());
    EXPECT_TRUE(page.showsLaunchAtLoginError());
    EXPECT_EQ(page.launchAtLoginError(), QStringLiteral("Could not write the autostart entry /x: denied"));

    // An entry of a program that is gone says so, in the language shown; a failed change says why
    // it failed first.
    inputs.launchAtLoginStartsMissingProgram = true;
    page.setInputs(inputs);
    EXPECT_EQ(page.launchAtLoginError(), QStringLiteral("Could not write the autostart entry /x: denied"));
    // With the error text gone only the flag is left, so the page's own sentence appears, in
    // Chinese. The error text was passed in ready made and shown unchanged.
    inputs.launchAtLoginError.clear();
    inputs.language = AppLanguage::zhHans;
    page.setInputs(inputs);
    EXPECT_TRUE(page.showsLaunchAtLoginError());
    EXPECT_EQ(page.launchAtLoginError(),
              QStringLiteral("开机自启动项指向的程序已不存在，登录时不会启动 Halvet。打开开关即可改为启动当前的 Halvet。"));
}

// The label follows each move, while the callback waits for the release. Releasing at the cap
// already stored is no change and calls nothing; releasing elsewhere calls once, with whole
// gigabytes.
TEST(SettingsCachePageStateTest, DraggingMovesOnlyTheLabelAndReleasingAppliesTheCapOnce)
{
    SettingsCachePageState page;
    QList<int> applied;
    int purges = 0;
    page.setActions({[&](int cap) { applied << cap; }, [&] { ++purges; }});
    // By position: language, cache size in bytes, cap in GB, cache folder.
    page.setInputs({AppLanguage::en, 0, 10, QStringLiteral("/var/cache/halvet/restic-cache")});
    EXPECT_EQ(page.capText(), QStringLiteral("10 GB"));
    EXPECT_EQ(page.cacheFolder(), QStringLiteral("/var/cache/halvet/restic-cache"));

    // 10 → 1 → 10: nothing trims the cache on the way.
    for (double value : {9.0, 5.0, 1.0})
        page.sliderMoved(value);
    EXPECT_EQ(page.capText(), QStringLiteral("1 GB"));
    EXPECT_EQ(page.sliderValue(), 1);
    for (double value : {4.0, 10.0})
        page.sliderMoved(value);
    // The release stands at 10, the cap given in the inputs, so nothing is applied although the
    // label went down to 1 GB on the way.
    page.sliderReleased(10.0);
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_EQ(page.capText(), QStringLiteral("10 GB"));

    // The fraction is dropped, not rounded: 6.7 is applied as 6, where rounding would give 7.
    page.sliderMoved(6.7);
    page.sliderReleased(6.7);
    EXPECT_EQ(applied, QList<int>{6});

    // A cap stored above the slider's end shows as stored; the slider stands at its end.
    page.setInputs({AppLanguage::zhHans, 0, 50, QString()});
    EXPECT_EQ(page.capText(), QStringLiteral("50 GB"));
    EXPECT_EQ(page.sliderValue(), 20);
    // The slider already stood at 20, but the stored cap is 50. The release is compared with the
    // stored cap, so this counts as a change and is applied.
    page.sliderReleased(20);
    EXPECT_EQ(applied, (QList<int>{6, 20}));
    EXPECT_EQ(page.cleanButtonText(), QStringLiteral("清理…"));
    page.clean();
    EXPECT_EQ(purges, 1);
}

// The home folder becomes ~ only when the match ends at a path separator.
TEST(SettingsCachePageStateTest, ShowsTheRealFolderWithTheHomeFolderShortened)
{
    SettingsCachePageState page;
    page.setInputs({AppLanguage::en, 1500, 4, QDir::homePath() + QStringLiteral("/.cache/app.halvet.Halvet/restic-cache")});
    EXPECT_EQ(page.cacheFolder(), QStringLiteral("~/.cache/app.halvet.Halvet/restic-cache"));
    // The expected text comes from the formatter itself, so this checks that the page passes on
    // the right byte count and language, not how sizes are worded.
    EXPECT_EQ(page.sizeText(), ByteCountFormatter::fileStyle(1500, AppLanguage::en));
    // A sibling folder whose path merely begins with the same characters: for a home of /home/ann
    // this is /home/annx/cache, which lies outside the home folder and must stay whole.
    page.setInputs({AppLanguage::en, 0, 4, QDir::homePath() + QStringLiteral("x/cache")});
    EXPECT_EQ(page.cacheFolder(), QDir::homePath() + QStringLiteral("x/cache"));
    // An emptied cache, as after Clear, in figures in Chinese.
    EXPECT_EQ(page.sizeText(), QStringLiteral("Zero KB"));
    page.setInputs({AppLanguage::zhHans, 0, 4, QDir::homePath() + QStringLiteral("x/cache")});
    EXPECT_EQ(page.sizeText(), QStringLiteral("0 KB"));
}

TEST(SettingsAboutPageStateTest, BadgeNamesThisBuildsArchitectureAndTheEngineLinesFollowTheBinary)
{
    SettingsAboutPageState page;
    EXPECT_EQ(page.versionBadge(), QStringLiteral("v0.1.0 · ") + QSysInfo::buildCpuArchitecture());
    EXPECT_FALSE(page.versionBadge().contains(QStringLiteral("Universal")));
    // No inputs have been set yet, so the page has to cope with having no binary to describe.
    EXPECT_FALSE(page.hasBinaryInfo());
    EXPECT_EQ(page.resticWebsiteText(), QStringLiteral("restic.net ↗"));

    EngineBinaryInfo info;
    info.version = QStringLiteral("0.18.0");
    info.license = QStringLiteral("BSD-2-Clause");
    info.sha256 = QString(64, QLatin1Char('a'));
    info.cryptoSuite = QStringLiteral("AES-256-CTR + Poly1305-AES");
    info.transportSecurity = QStringLiteral("TLS 1.2+");
    // A recorded checksum is what makes verifying available; without it verifyBinary below would
    // call nothing and "verify" would be absent from the list.
    info.recordedSHA256 = info.sha256;
    QStringList calls;
    page.setActions({[&](const QUrl &url) { calls << url.toString(); }, [&] { calls << QStringLiteral("verify"); },
                     [&](const QString &sheet) { calls << sheet; }});
    page.setInputs({AppLanguage::zhHans, info, false, std::nullopt});
    EXPECT_EQ(page.resticLine(), QStringLiteral("restic v0.18.0 · BSD-2-Clause"));
    EXPECT_EQ(page.sha256Line(), QStringLiteral("SHA-256: ") + info.sha256);
    EXPECT_EQ(page.verifyText(), QStringLiteral("完整性自检"));
    const QVariantList rows = page.rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].toMap()[QStringLiteral("button")], QStringLiteral("查看脱敏配置…"));
    page.verifyBinary();
    page.openResticSource();
    // The sheet's name is taken from the row and handed back, so a row naming the wrong sheet
    // would show in the recorded calls.
    page.openSheet(rows[1].toMap()[QStringLiteral("sheet")].toString());
    EXPECT_EQ(calls, (QStringList{"verify", "https://github.com/restic/restic", "diagnosticLogs"}));
}

// Verify Binary compares restic's SHA-256 with the one recorded when it was installed; without a
// record there is nothing to compare with, and it is not offered. No cryptography or transport
// claim is made that restic did not report.
TEST(SettingsAboutPageStateTest, VerifyIsOfferedOnlyAgainstARecordedChecksum)
{
    const QString digest(64, QLatin1Char('a'));
    // An empty recorded means no checksum was noted at installation; then line is empty too, since
    // there is nothing to compare. red marks the mismatch.
    const struct
    {
        const char *label;
        std::optional<QString> recorded;
        bool offered;
        QString line;
        bool red;
    } cases[] = {
        {"nothing recorded", std::nullopt, false, {}, false},
        {"the same checksum", digest, true, QStringLiteral("✓ Matches the checksum recorded at installation"), false},
        {"another checksum", QString(64, QLatin1Char('b')), true,
         QStringLiteral("✗ Differs from the checksum recorded at installation: ") + QString(64, QLatin1Char('b')), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        SettingsAboutPageState page;
        int verifications = 0;
        // Only the second action is filled in, since this test opens no link and no sheet.
        page.setActions({{}, [&] { ++verifications; }, {}});
        EngineBinaryInfo info;
        info.version = QStringLiteral("0.18.0");
        info.sha256 = digest;
        // These texts go in so that the search through the properties below would find them if the
        // page showed them.
        info.cryptoSuite = QStringLiteral("AES-256-CTR + Poly1305-AES + scrypt");
        info.transportSecurity = QStringLiteral("TLS 1.3 Hybrid PQ (X25519MLKEM768)");
        info.recordedSHA256 = c.recorded;
        page.setInputs({AppLanguage::en, info, false, std::nullopt});
        EXPECT_EQ(page.showsVerify(), c.offered);
        EXPECT_EQ(page.checksumLine(), c.line);
        // Green is expected even with nothing recorded; the line is empty then, so there is no
        // text to colour.
        EXPECT_EQ(page.checksumColor(), c.red ? Theme::shared()->red() : Theme::shared()->green());
        // The page has to refuse the call itself when verifying is not offered, and not rely on
        // its button being hidden.
        page.verifyBinary();
        EXPECT_EQ(verifications, c.offered ? 1 : 0);
        const QMetaObject *meta = page.metaObject();
        // Reads the Qt properties the page class declares itself; propertyOffset skips those of
        // its base classes. A string property added later is covered without a change here, while
        // properties of other types, such as lists, are passed over.
        for (int index = meta->propertyOffset(); index < meta->propertyCount(); ++index) {
            const QVariant value = meta->property(index).read(&page);
            if (value.typeId() == QMetaType::QString) {
                EXPECT_FALSE(value.toString().contains(QStringLiteral("Poly1305"))
                             || value.toString().contains(QStringLiteral("TLS")))
                    << meta->property(index).name();
            }
        }
    }
    // The digest after the sentence is the recorded one, made of b, and not the binary's own,
    // which has its place in the SHA-256 line.
    SettingsAboutPageState page;
    EngineBinaryInfo info;
    info.sha256 = digest;
    info.recordedSHA256 = QString(64, QLatin1Char('b'));
    page.setInputs({AppLanguage::zhHans, info, false, std::nullopt});
    EXPECT_EQ(page.checksumLine(), QStringLiteral("✗ 与安装时记录的校验和不一致：") + QString(64, QLatin1Char('b')));
}

// The paths are tried in order and the first file that reads as UTF-8 wins. When none does, the
// notice built into the program is returned.
TEST(ThirdPartyNoticesTest, ReadsTheInstalledFileElseResticsOwnNotice)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.txt"));
    const QString bad = dir.filePath(QStringLiteral("bad.txt"));
    {
        // The inner block ends the file's life before it is read: QFile writes out its buffer on
        // closing, and until then the text might not be on disk.
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Halvet uses restic — BSD 2-Clause\n");
    }
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes ff and fe cannot occur in UTF-8. The file opens without trouble and still has
        // to be rejected as a whole, not shown with replacement characters.
        file.write("\xff\xfe not UTF-8");
    }
    // A missing file and an undecodable one stand before the good one, so both kinds of failure
    // have to be stepped over.
    EXPECT_EQ(ThirdPartyNotices::text({dir.filePath(QStringLiteral("missing.txt")), bad, good}),
              QStringLiteral("Halvet uses restic — BSD 2-Clause\n"));
    const QString builtIn = ThirdPartyNotices::text({bad});
    EXPECT_EQ(builtIn, ThirdPartyNotices::builtInNotice());
    // Nine line breaks with none at the end make ten lines.
    EXPECT_EQ(builtIn.count(QLatin1Char('\n')), 9);
    EXPECT_FALSE(builtIn.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(builtIn.startsWith(QStringLiteral("restic (")));
}

TEST(SettingsTextSheetStateTest, LicenceCopiesTheNoticesAndAuditCopiesItsJSON)
{
    SettingsTextSheetState sheet;
    QStringList copied;
    int closes = 0;
    sheet.setActions({[&](const QString &text) { copied << text; }, [&] { ++closes; }});
    QString notices = QStringLiteral("first");
    sheet.showLicense([&] { return notices; });
    EXPECT_EQ(sheet.title(), QStringLiteral("Open Source Licenses & Notices"));
    EXPECT_EQ(sheet.copyText(), QStringLiteral("Copy Text"));
    // The sheet was given a function, not a text, and calls it again when copying. Text that
    // changed since the sheet was shown is therefore copied as it is now: "read again", not
    // "first".
    notices = QStringLiteral("read again");
    sheet.copy();
    sheet.showAudit(QStringLiteral("[]"));
    // The language changes while the audit is shown, and title and buttons follow without the
    // sheet being shown again.
    sheet.setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(sheet.title(), QStringLiteral("本地配置零密钥审计 (profiles.json)"));
    EXPECT_EQ(sheet.copyText(), QStringLiteral("复制 JSON"));
    EXPECT_EQ(sheet.closeText(), QStringLiteral("关闭"));
    sheet.copy();
    sheet.close();
    EXPECT_EQ(copied, (QStringList{"read again", "[]"}));
    EXPECT_EQ(closes, 1);
}

TEST(SettingsTextSheetStateTest, TheLicenceSaysItIsLoadingAndCopiesNothingUntilRead)
{
    SettingsTextSheetState sheet;
    QStringList copied;
    sheet.setActions({[&](const QString &text) { copied << text; }, {}});
    for (const auto &[language, loading] : {std::pair{AppLanguage::en, "Loading licenses and notices…"},
                                            std::pair{AppLanguage::zhHans, "正在读取许可证与版权声明…"}}) {
        sheet.setLanguage(language);
        sheet.showLicenseLoading();
        EXPECT_TRUE(sheet.isLoading());
        EXPECT_EQ(sheet.text(), QString::fromUtf8(loading));
        EXPECT_FALSE(sheet.canCopy());
        // Copy is pressed although canCopy says no: the call itself must do nothing, or the
        // loading text would land on the clipboard.
        sheet.copy();
        EXPECT_TRUE(copied.isEmpty());
    }
    sheet.showLicense([] { return QStringLiteral("notices"); });
    EXPECT_FALSE(sheet.isLoading());
    EXPECT_EQ(sheet.text(), QStringLiteral("notices"));
    EXPECT_TRUE(sheet.canCopy());
    sheet.copy();
    // A single entry in all, so the presses during loading were dropped and not kept for later.
    EXPECT_EQ(copied, QStringList{QStringLiteral("notices")});
    // The audit never waits for anything.
    sheet.showLicenseLoading();
    // The licence is still loading when the audit is shown. The audit has to end that state, or
    // its text could not be copied.
    sheet.showAudit(QStringLiteral("[]"));
    EXPECT_TRUE(sheet.canCopy());
    EXPECT_EQ(sheet.text(), QStringLiteral("[]"));
}

} // namespace
} // namespace halvet
