#include "Localization/HelpTopic.h"
#include "Localization/PreferredLanguages.h"
#include "Platform/UserDefaults.h"
#include "Support/PrivateSettings.h"
#include "Support/Views/ViewHarness.h"
#include "Views/Components/HelpPopoverButtonState.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(HelpPopoverButtonStateTest, TheStoredSettingNamesTheLanguage)
{
    const std::pair<const char *, AppLanguage> cases[] = {
        {"zh-Hans", AppLanguage::zhHans}, {"en", AppLanguage::en},         {"system", AppLanguage::system},
        {"", AppLanguage::system},        {"EN", AppLanguage::system},     {"zh", AppLanguage::system},
        {"fr", AppLanguage::system},      {"zh-Hans ", AppLanguage::system},
    };
    for (const auto &[raw, language] : cases)
        EXPECT_EQ(HelpPopoverButtonState::languageFromSetting(QString::fromUtf8(raw)), language) << raw;
}

TEST(HelpPopoverButtonStateTest, TextsFollowTheSettingAtOnce)
{
    test::PrivateSettings::reset();
    UserDefaults::standard().setValue(QStringLiteral("halvet.appLanguage"), QStringLiteral("en"));
    HelpPopoverButtonState state;
    QSignalSpy textsChanged(&state, &HelpPopoverButtonState::textsChanged);
    state.setTopic(QStringLiteral("master_key"));
    EXPECT_EQ(state.title(), title(HelpTopic::masterKey, AppLanguage::en));
    EXPECT_EQ(state.body(), body(HelpTopic::masterKey, AppLanguage::en));
    EXPECT_EQ(state.technicalNote(), technicalNote(HelpTopic::masterKey, AppLanguage::en));
    EXPECT_EQ(state.property("tooltip").toString(), state.title());

    state.setPresented(true);
    UserDefaults::standard().setValue(QStringLiteral("halvet.appLanguage"), QStringLiteral("zh-Hans"));
    EXPECT_EQ(textsChanged.count(), 2);
    EXPECT_EQ(state.title(), title(HelpTopic::masterKey, AppLanguage::zhHans));
    EXPECT_EQ(state.body(), body(HelpTopic::masterKey, AppLanguage::zhHans));
    EXPECT_TRUE(state.isPresented());

    // A text that names no language follows the system's preferred language.
    UserDefaults::standard().setValue(QStringLiteral("halvet.appLanguage"), QStringLiteral("klingon"));
    EXPECT_EQ(state.title(), title(HelpTopic::masterKey, AppLanguage::system));
    UserDefaults::standard().remove(QStringLiteral("halvet.appLanguage"));
    EXPECT_EQ(state.title(), title(HelpTopic::masterKey, AppLanguage::system));
}

TEST(HelpPopoverButtonStateTest, ThePopoverOpensOnAClickAndClosesOnTheSecondOrTheCloseButton)
{
    HelpPopoverButtonState state;
    QSignalSpy presentedChanged(&state, &HelpPopoverButtonState::presentedChanged);
    EXPECT_FALSE(state.isPresented());
    state.toggle();
    EXPECT_TRUE(state.isPresented());
    state.toggle();
    EXPECT_FALSE(state.isPresented());
    state.toggle();
    state.dismiss();
    state.dismiss();
    EXPECT_FALSE(state.isPresented());
    EXPECT_EQ(presentedChanged.count(), 4);
}

TEST(HelpPopoverButtonTest, OpensItsPopoverWithTheTopicInEveryLanguageAndAppearance)
{
    for (const auto &variant : test::ViewHarness::allVariants()) {
        SCOPED_TRACE(variant.name().toStdString());
        test::ViewHarness harness(variant.language, variant.appearance);
        QQuickWindow *window = harness.loadWindowFromText(
            "AppWindow { width: 400; height: 420\n"
            "  HelpPopoverButton { objectName: \"help\"; topic: \"integrity_check\"; x: 40; y: 20 } }");
        ASSERT_TRUE(harness.show(window));
        auto *button = window->findChild<QQuickItem *>(QStringLiteral("help"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->width(), 17);
        EXPECT_EQ(button->height(), 17);
        QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene({8, 8}).toPoint());
        auto *popover = button->findChild<QObject *>(QStringLiteral("helpPopover"));
        ASSERT_NE(popover, nullptr);
        EXPECT_TRUE(popover->property("visible").toBool());
        EXPECT_EQ(popover->property("width").toReal(), 320);
        // A second click on "?" closes it.
        QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene({8, 8}).toPoint());
        EXPECT_FALSE(popover->property("visible").toBool());
    }
}

} // namespace
} // namespace halvet
