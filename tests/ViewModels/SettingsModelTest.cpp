// The settings part alone, over its own settings file and autostart folder: what the user sets
// is what the application reads at its next start, and what a change tells the rest of it.
#include "Support/PartFixture.h"

#include <QSignalSpy>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

class SettingsModelTest : public ::testing::Test
{
protected:
    // Every setting the part keeps, in one line.
    static std::string describe(const SettingsModel &settings)
    {
        QStringList dismissed;
        for (const QUuid &planID : settings.dismissedFDABannerPlanIDs())
            dismissed.append(planID.toString(QUuid::WithoutBraces));
        std::sort(dismissed.begin(), dismissed.end());
        return QStringLiteral("language=%1 appearance=%2 cap=%3 onFailure=%4 onSuccess=%5 dismissed=[%6] atLogin=%7")
            .arg(rawValue(settings.appLanguage()), rawValue(settings.appAppearance()))
            .arg(settings.cacheCapGB())
            .arg(settings.notifyOnFailure())
            .arg(settings.notifyOnSuccess())
            .arg(dismissed.join(QLatin1Char(' ')))
            .arg(settings.launchAtLoginEnabled())
            .toStdString();
    }

    PartFixture parts;
    SettingsModel &settings = parts.settings();
};

// Each change, one after the other: a part made afterwards over the same file and autostart folder
// (the application's next start) reads every setting as the part that was changed shows it.
TEST_F(SettingsModelTest, WhatTheUserSetsIsReadAtTheNextStart)
{
    const QUuid photos = QUuid::createUuid();
    const QUuid documents = QUuid::createUuid();
    struct Case
    {
        const char *change;
        std::function<void()> step;
    };
    const Case cases[] = {
        {"Chinese", [&] { settings.setAppLanguage(AppLanguage::zhHans); }},
        {"dark", [&] { settings.setAppAppearance(AppAppearance::dark); }},
        {"a cap of 13 GB", [&] { settings.updateCacheCapGB(13); }},
        {"a cap above the largest", [&] { settings.updateCacheCapGB(64); }},
        {"no notice of a failure", [&] { settings.updateNotifyFailure(false); }},
        {"a notice of a success", [&] { settings.updateNotifySuccess(true); }},
        {"two banners dismissed",
         [&] {
             settings.dismissFDABanner(photos);
             settings.dismissFDABanner(documents);
         }},
        {"launch at login", [&] { settings.setLaunchAtLogin(true); }},
        {"English", [&] { settings.setAppLanguage(AppLanguage::en); }},
        {"full disk access granted", [&] { settings.forgetDismissedFDABanners(); }},
        {"no launch at login", [&] { settings.setLaunchAtLogin(false); }},
        {"the system's language and appearance",
         [&] {
             settings.setAppLanguage(AppLanguage::system);
             settings.setAppAppearance(AppAppearance::system);
         }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.change);
        const std::string before = describe(settings);
        test.step();
        EXPECT_NE(describe(settings), before);
        EXPECT_EQ(describe(*parts.makeSettings()), describe(settings));
    }
    EXPECT_EQ(settings.cacheCapGB(), 20);
}

// The rest of the application follows these: the language of every text shown, the cache trimmed
// to the cap the user set (also when it is the cap already), the notification permission asked
// when a notification is turned on (also one that was on).
TEST_F(SettingsModelTest, WhatAChangeTellsTheRestOfTheApplication)
{
    struct Case
    {
        const char *change;
        std::function<void()> step;
        // The text("中文", "English") after it.
        QString text;
        int languageChanged = 0;
        QList<int> cacheCapUpdated = {};
        int notificationsTurnedOn = 0;
    };
    const Case cases[] = {
        {.change = "English",
         .step = [&] { settings.setAppLanguage(AppLanguage::en); },
         .text = QStringLiteral("English"),
         .languageChanged = 1},
        {.change = "English again", .step = [&] { settings.setAppLanguage(AppLanguage::en); }, .text = QStringLiteral("English")},
        {.change = "Chinese",
         .step = [&] { settings.setAppLanguage(AppLanguage::zhHans); },
         .text = QStringLiteral("中文"),
         .languageChanged = 1},
        {.change = "the cap it has",
         .step = [&] { settings.updateCacheCapGB(settings.cacheCapGB()); },
         .text = QStringLiteral("中文"),
         .cacheCapUpdated = {4}},
        {.change = "no cap at all",
         .step = [&] { settings.updateCacheCapGB(0); },
         .text = QStringLiteral("中文"),
         .cacheCapUpdated = {1}},
        {.change = "a failure's notice off",
         .step = [&] { settings.updateNotifyFailure(false); },
         .text = QStringLiteral("中文")},
        {.change = "a failure's notice on",
         .step = [&] { settings.updateNotifyFailure(true); },
         .text = QStringLiteral("中文"),
         .notificationsTurnedOn = 1},
        {.change = "a failure's notice on again",
         .step = [&] { settings.updateNotifyFailure(true); },
         .text = QStringLiteral("中文"),
         .notificationsTurnedOn = 1},
        {.change = "a success's notice on",
         .step = [&] { settings.updateNotifySuccess(true); },
         .text = QStringLiteral("中文"),
         .notificationsTurnedOn = 1},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.change);
        QSignalSpy languageChanged(&settings, &SettingsModel::appLanguageChanged);
        QSignalSpy cacheCapUpdated(&settings, &SettingsModel::cacheCapUpdated);
        QSignalSpy notificationsTurnedOn(&settings, &SettingsModel::notificationsTurnedOn);
        test.step();
        EXPECT_EQ(settings.text("中文", "English"), test.text);
        EXPECT_EQ(languageChanged.count(), test.languageChanged);
        QList<int> caps;
        for (const QList<QVariant> &arguments : std::as_const(cacheCapUpdated))
            caps.append(arguments.first().toInt());
        EXPECT_EQ(caps, test.cacheCapUpdated);
        EXPECT_EQ(notificationsTurnedOn.count(), test.notificationsTurnedOn);
    }
}

} // namespace
} // namespace halvet::test
