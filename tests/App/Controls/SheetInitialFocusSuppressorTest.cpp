/*
 * Loads a small QML sheet whose first field asks for focus and checks how the suppressor item
 * beside it treats the sheet's text inputs. The helpers read the window's focus item and the input
 * hints through Qt properties, so the tests need no C++ type for the controls. One test follows
 * the opening until it ends by itself and then clicks and types; the other ends it with a key
 * press and changes the token, which feeds both the suppressor and a Loader.
 */
#include "Support/EventLoopProbe.h"
#include "Support/Views/ViewHarness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// A sheet whose first text field asks for the focus, as a field declared focused does.
const QByteArray sheetQml = R"(
AppWindow {
    width: 360; height: 200
    property string token: "initialize-cloudflare_r2"
    SheetInitialFocusSuppressor { objectName: "guard"; width: 0; height: 0; updateToken: token }
    Column {
        y: 20; spacing: 8
        TextField { objectName: "first"; width: 200; focus: true }
        TextField { objectName: "second"; width: 200 }
        Loader { objectName: "later"; active: token === "importExisting-sftp"; sourceComponent: TextArea { objectName: "area" } }
    }
}
)";

Qt::InputMethodHints hintsOf(QQuickItem *item)
{
    // An item without the property gives an invalid QVariant, which reads as 0, so it counts as
    // having no hints.
    return Qt::InputMethodHints(item->property("inputMethodHints").toInt());
}

bool hasTechnicalHints(QQuickItem *item)
{
    const Qt::InputMethodHints hints = hintsOf(item);
    return hints.testFlag(Qt::ImhNoPredictiveText) && hints.testFlag(Qt::ImhNoAutoUppercase)
        && hints.testFlag(Qt::ImhSensitiveData);
}

// False when nothing has the focus; an item counts as a text field only if it has input hints and
// also accepts input method events.
bool textFieldHasFocus(QQuickWindow *window)
{
    QQuickItem *item = window->activeFocusItem();
    return item && item->metaObject()->indexOfProperty("inputMethodHints") >= 0
        && (item->flags() & QQuickItem::ItemAcceptsInputMethod);
}

TEST(SheetInitialFocusSuppressorTest, TheSheetOpensWithoutAFocusedTextFieldUntilTheFirstClick)
{
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);
    QQuickWindow *window = harness.loadWindowFromText(sheetQml);
    ASSERT_TRUE(harness.show(window));
    window->requestActivate();
    auto *guard = window->findChild<QQuickItem *>(QStringLiteral("guard"));
    auto *first = window->findChild<QQuickItem *>(QStringLiteral("first"));
    auto *second = window->findChild<QQuickItem *>(QStringLiteral("second"));
    ASSERT_TRUE(guard && first && second);
    ASSERT_TRUE(test::drainPostedEvents()); // the window's activation has been handled

    EXPECT_FALSE(textFieldHasFocus(window));
    EXPECT_TRUE(hasTechnicalHints(first));
    EXPECT_TRUE(hasTechnicalHints(second));
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard->property("didFinishInitialPresentation").toBool(); }, 5000));
    EXPECT_FALSE(textFieldHasFocus(window));
    EXPECT_FALSE(guard->hasActiveFocus());

    // The first click focuses the field it lands on.
    QTest::mouseClick(window, Qt::LeftButton, {}, second->mapToScene({20, 10}).toPoint());
    EXPECT_TRUE(second->hasActiveFocus());
    // What is typed must arrive unchanged: two hyphens stay two, and the quotes stay straight.
    for (char c : {'-', '-', '"', 'x', '"'})
        QTest::keyClick(window, c);
    EXPECT_EQ(second->property("text").toString(), QStringLiteral("--\"x\""));
}

TEST(SheetInitialFocusSuppressorTest, AKeyPressEndsTheOpeningPhaseAndANewTokenTreatsNewFields)
{
    test::ViewHarness harness(AppLanguage::en, AppAppearance::light);
    QQuickWindow *window = harness.loadWindowFromText(sheetQml);
    ASSERT_TRUE(harness.show(window));
    auto *guard = window->findChild<QQuickItem *>(QStringLiteral("guard"));
    ASSERT_NE(guard, nullptr);
    // Read without waiting, because the phase also ends by itself after a while.
    EXPECT_FALSE(guard->property("didFinishInitialPresentation").toBool());
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_TRUE(guard->property("didFinishInitialPresentation").toBool());

    // The same change activates the Loader, so the text area does not exist until now.
    window->setProperty("token", QStringLiteral("importExisting-sftp"));
    QQuickItem *area = nullptr;
    // The condition stores the item it finds; the assertion keeps a null one from the hint check
    // below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (area = window->findChild<QQuickItem *>(QStringLiteral("area"))); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasTechnicalHints(area); }, 5000));
}

} // namespace
} // namespace halvet
