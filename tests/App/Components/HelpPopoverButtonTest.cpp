/*
 * Tests the "?" help button at two levels. The state tests drive its view state directly: a topic
 * and a locale name select the texts, and toggle() and dismiss() move a single presented flag,
 * with signals expected only on real changes. The window tests load the button from QML text,
 * click it with the mouse and look through the visible items for what the popover shows. Expected
 * texts come from the same HelpTopic functions the app uses, so rewording a topic does not break
 * these tests.
 */
#include "Localization/HelpTopic.h"
#include "Localization/PreferredLanguages.h"
#include "Support/Views/ViewHarness.h"
#include "Views/Components/HelpPopoverButtonState.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

TEST(HelpPopoverButtonStateTest, TheWindowsLocaleNamesTheLanguage)
{
    // Both spellings of the Chinese locale lead to simplified Chinese, while an empty name and a
    // language without a translation, such as fr_FR, fall back to English.
    const std::pair<const char *, AppLanguage> cases[] = {
        {"zh_CN", AppLanguage::zhHans}, {"zh_Hans_CN", AppLanguage::zhHans}, {"en_US", AppLanguage::en},
        {"", AppLanguage::en},          {"fr_FR", AppLanguage::en},
    };
    for (const auto &[name, language] : cases)
        EXPECT_EQ(HelpPopoverButtonState::languageOfLocale(QString::fromUtf8(name)), language) << name;
}

TEST(HelpPopoverButtonStateTest, TextsFollowTheLocaleAtOnce)
{
    HelpPopoverButtonState state;
    QSignalSpy textsChanged(&state, &HelpPopoverButtonState::textsChanged);
    state.setTopic(QStringLiteral("master_key"));
    // No locale has been set yet, so this also shows that a fresh state speaks English.
    EXPECT_EQ(state.title(), title(HelpTopic::masterKey, AppLanguage::en));
    EXPECT_EQ(state.body(), body(HelpTopic::masterKey, AppLanguage::en));
    EXPECT_EQ(state.technicalNote(), technicalNote(HelpTopic::masterKey, AppLanguage::en));
    EXPECT_EQ(state.property("tooltip").toString(), state.title());

    state.setPresented(true);
    state.setLocaleName(QStringLiteral("zh_CN"));
    state.setLocaleName(QStringLiteral("zh_CN"));
    // One signal for the topic and one for the first zh_CN; the repeated locale name adds none.
    EXPECT_EQ(textsChanged.count(), 2);
    EXPECT_EQ(state.title(), title(HelpTopic::masterKey, AppLanguage::zhHans));
    EXPECT_EQ(state.body(), body(HelpTopic::masterKey, AppLanguage::zhHans));
    // Switching the language must not close a popover that is open.
    EXPECT_TRUE(state.isPresented());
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
    // Open, close, open, then the first dismiss() make four changes. The second dismiss() finds
    // the popover already closed and signals nothing.
    EXPECT_EQ(presentedChanged.count(), 4);
}

// Whether a visible item of the window, its popups included, shows `text`.
bool showsText(QQuickWindow *window, const QString &text)
{
    // Starts at the content item's parent if it has one, so that items placed beside the content
    // item are searched too.
    QList<QQuickItem *> pending{window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        // An item hidden by an ancestor also counts as not visible, so its whole subtree can be
        // skipped.
        if (!item->isVisible())
            continue;
        // An item without a text property yields an empty string here, so this search is
        // meaningful only for a non-empty `text`.
        if (item->property("text").toString() == text)
            return true;
        pending.append(item->childItems());
    }
    return false;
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
        // The button is 17 by 17, so {8, 8} is about its centre; mapToScene() turns that into the
        // window coordinates mouseClick() expects.
        QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene({8, 8}).toPoint());
        auto *popover = button->findChild<QObject *>(QStringLiteral("helpPopover"));
        ASSERT_NE(popover, nullptr);
        EXPECT_TRUE(popover->property("visible").toBool());
        EXPECT_EQ(popover->property("width").toReal(), 320);
        // The popover speaks the window's language.
        EXPECT_TRUE(showsText(window, title(HelpTopic::integrityCheck, variant.language)));
        // A second click on "?" closes it.
        QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene({8, 8}).toPoint());
        EXPECT_FALSE(popover->property("visible").toBool());
    }
}

// A topic without a technical note (the recovery kit's) ends with its body: no empty box under it.
TEST(HelpPopoverButtonTest, TheNoteBoxShowsOnlyForATopicWithANote)
{
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);
    QQuickWindow *window = harness.loadWindowFromText(
        "AppWindow { id: window; width: 400; height: 420\n"
        "  property string topic: \"recovery_kit\"\n"
        "  HelpPopoverButton { objectName: \"help\"; topic: window.topic; x: 40; y: 20 } }");
    ASSERT_TRUE(harness.show(window));
    auto *button = window->findChild<QQuickItem *>(QStringLiteral("help"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene({8, 8}).toPoint());
    auto *popover = button->findChild<QObject *>(QStringLiteral("helpPopover"));
    ASSERT_TRUE(popover && popover->property("visible").toBool());
    auto *content = popover->property("contentItem").value<QQuickItem *>();
    QQuickItem *bodyText = test::ViewHarness::findItem(window, QStringLiteral("helpBody"));
    ASSERT_TRUE(content && bodyText);
    // Starting without a note and then gaining one shows that the box appears, and the popover
    // grows, while open.
    const std::pair<const char *, bool> topics[] = {{"recovery_kit", false}, {"integrity_check", true}};
    for (const auto &[topic, hasNote] : topics) {
        SCOPED_TRACE(topic);
        window->setProperty("topic", QString::fromLatin1(topic));
        QQuickItem *note = test::ViewHarness::findItem(window, QStringLiteral("technicalNote"));
        EXPECT_EQ(note != nullptr, hasNote);
        // The popover's content ends with its last part.
        QQuickItem *last = note ? note : bodyText;
        // Layout may settle only after the topic changes, hence the wait. The margin of 1 absorbs
        // fractional sizes: if the last part sits at y 40 and is 60 high, the content must be
        // between 99 and 101 high.
        EXPECT_TRUE(QTest::qWaitFor([&] { return qAbs(content->height() - (last->y() + last->height())) < 1; }, 2000))
            << content->height() << " " << last->y() + last->height();
    }
}

} // namespace
} // namespace halvet
