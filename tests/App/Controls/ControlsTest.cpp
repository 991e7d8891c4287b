#include "Support/Views/ComponentGallery.h"
#include "Support/Views/SheetGallery.h"
#include "Support/Views/ViewHarness.h"
#include "Views/Style/Theme.h"

#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

TEST(ControlsTest, EveryControlLoadsInEveryLanguageAndAppearance)
{
    for (const auto &variant : ViewHarness::allVariants()) {
        SCOPED_TRACE(variant.name().toStdString());
        ViewHarness harness(variant.language, variant.appearance);
        QQuickWindow *window = harness.loadWindowFromText(componentGalleryQml);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(harness.show(window));
        EXPECT_FALSE(window->grabWindow().isNull());
    }
}

TEST(ControlsTest, ASheetIsModalAndEscapeAsksItToClose)
{
    for (const auto &variant : ViewHarness::allVariants()) {
        SCOPED_TRACE(variant.name().toStdString());
        ViewHarness harness(variant.language, variant.appearance);
        QQuickWindow *window = harness.loadWindowFromText(sheetGalleryQml);
        ASSERT_TRUE(harness.show(window));
        auto *sheet = window->findChild<QObject *>(QStringLiteral("sheet"));
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->property("visible").toBool());
        EXPECT_TRUE(sheet->property("modal").toBool());
        EXPECT_EQ(sheet->property("width").toInt(), 620);
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_EQ(window->property("dismissals").toInt(), 1);
        // The owner decides: the sheet stays until it is told to close.
        EXPECT_TRUE(sheet->property("visible").toBool());
    }
}

// The picker lists its entries, plain texts or the named role of each entry, and a click on an
// entry picks it.
TEST(ControlsTest, ADropDownListsItsEntriesAndPicksTheClickedOne)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    QQuickWindow *window = harness.loadWindowFromText(R"(
AppWindow {
    width: 400; height: 300
    property int picked: -1
    Column {
        x: 20; y: 20; spacing: 20
        DropDown { objectName: "texts"; width: 200; model: ["Daily at 22:00", "Hourly"] }
        DropDown {
            objectName: "roles"; width: 200; textRole: "title"
            model: [{ title: "English" }, { title: "Simplified Chinese" }]
            onActivated: index => picked = index
        }
    }
}
)");
    ASSERT_TRUE(harness.show(window));
    const std::pair<const char *, QStringList> cases[] = {
        {"texts", {QStringLiteral("Daily at 22:00"), QStringLiteral("Hourly")}},
        {"roles", {QStringLiteral("English"), QStringLiteral("Simplified Chinese")}},
    };
    for (const auto &[name, expected] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(ViewHarness::click(window, QString::fromLatin1(name)));
        auto *popup = ViewHarness::findItem(window, QString::fromLatin1(name))->property("popup").value<QObject *>();
        ASSERT_NE(popup, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), 5000);
        auto *list = popup->property("contentItem").value<QQuickItem *>();
        ASSERT_NE(list, nullptr);
        QList<QQuickItem *> rows;
        for (QQuickItem *child : list->property("contentItem").value<QQuickItem *>()->childItems())
            if (child->isVisible() && child->property("text").isValid())
                rows.append(child);
        std::sort(rows.begin(), rows.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
        QStringList texts;
        for (QQuickItem *row : rows)
            texts.append(row->property("text").toString());
        EXPECT_EQ(texts, expected);
        ASSERT_EQ(rows.size(), 2);
        QTest::mouseClick(window, Qt::LeftButton, {}, rows[1]->mapToScene({rows[1]->width() / 2, rows[1]->height() / 2}).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), 5000);
        EXPECT_EQ(ViewHarness::findItem(window, QString::fromLatin1(name))->property("currentText").toString(), expected[1]);
    }
    EXPECT_EQ(window->property("picked").toInt(), 1);
}

// A switch whose value arrives once it is on screen (a form opening over its state, a setting read
// back) shows that value at once; the knob slides only when the user turns the switch.
TEST(ControlsTest, ASwitchSlidesOnlyWhenTheUserTurnsIt)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    QQuickWindow *window = harness.loadWindowFromText(R"(
AppWindow {
    id: window
    width: 300; height: 200
    property bool on: false
    // Where the knob was when the switch turned: still at its start while it slides.
    property real knobWhenToggled: -1
    RowLayout {
        x: 20; y: 20; width: 200
        TextLabel { text: "Automatic"; Layout.fillWidth: true }
        ToggleSwitch {
            id: toggle
            objectName: "switch"
            checked: window.on
            onToggled: window.knobWhenToggled = toggle.indicator.children[0].x
        }
    }
}
)");
    ASSERT_TRUE(harness.show(window));
    QQuickItem *toggle = ViewHarness::findItem(window, QStringLiteral("switch"));
    QQuickItem *knob = ViewHarness::findItem(window, QStringLiteral("knob"));
    ASSERT_TRUE(toggle && knob);
    const qreal offSide = knob->x();
    const qreal onSide = knob->parentItem()->width() - knob->width() - 2;
    ASSERT_LT(offSide, onSide);

    // The value arrives: the knob stands on its side straight away.
    window->setProperty("on", true);
    EXPECT_EQ(knob->x(), onSide);
    EXPECT_EQ(ViewHarness::runningAnimations(window), 0);
    window->setProperty("on", false);
    EXPECT_EQ(knob->x(), offSide);

    // A click and the space bar turn it: the knob leaves its side and slides to the other one.
    QTest::mouseClick(window, Qt::LeftButton, {}, toggle->mapToScene({toggle->width() / 2, toggle->height() / 2}).toPoint());
    EXPECT_TRUE(toggle->property("checked").toBool());
    EXPECT_EQ(window->property("knobWhenToggled").toReal(), offSide);
    EXPECT_TRUE(QTest::qWaitFor([&] { return knob->x() == onSide && ViewHarness::runningAnimations(window) == 0; }, 5000));
    toggle->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_FALSE(toggle->property("checked").toBool());
    EXPECT_EQ(window->property("knobWhenToggled").toReal(), onSide);
    EXPECT_TRUE(QTest::qWaitFor([&] { return knob->x() == offSide && ViewHarness::runningAnimations(window) == 0; }, 5000));

    // After the user's turn, a value that arrives shows at once again.
    window->setProperty("on", true);
    EXPECT_EQ(knob->x(), onSide);
}

// A button's label shows an ampersand as written ("Finish & Start Backup →"); taken as a mnemonic
// it would vanish and underline the next letter.
TEST(ControlsTest, ButtonLabelsShowAnAmpersandAsWritten)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    QQuickWindow *window = harness.loadWindowFromText(R"(
AppWindow {
    width: 400; height: 200
    Column {
        PushButton { objectName: "push"; text: "Finish & Start Backup" }
        ProminentButton { objectName: "prominent"; text: "Save & Select Location" }
        TabStrip { TabStripButton { objectName: "tab"; text: "Warnings & Errors" } }
    }
}
)");
    ASSERT_TRUE(harness.show(window));
    for (const char *name : {"push", "prominent", "tab"}) {
        SCOPED_TRACE(name);
        QQuickItem *button = ViewHarness::findItem(window, QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        auto *label = button->property("contentItem").value<QQuickItem *>();
        ASSERT_NE(label, nullptr);
        // The text drawn is the button's, as wide as its characters: the ampersand is drawn and
        // no letter after it is taken as a mnemonic.
        QQuickItem *drawn = nullptr;
        for (QQuickItem *child : label->childItems()) {
            if (child->inherits("QQuickText"))
                drawn = child;
        }
        ASSERT_NE(drawn, nullptr);
        const QString written = button->property("text").toString();
        EXPECT_EQ(drawn->property("text").toString(), written);
        const QFontMetricsF metrics(drawn->property("font").value<QFont>());
        EXPECT_NEAR(drawn->property("contentWidth").toDouble(), metrics.horizontalAdvance(written), 2.0);
    }
}

// A button draws its symbol in its own text colour (a destructive one in red), unless the screen
// keeps the symbol's own colour with a transparent icon colour. The oracle is the drawn window.
TEST(ControlsTest, AButtonDrawsItsSymbolInItsTextColourOrInTheSymbolsOwn)
{
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        SCOPED_TRACE(rawValue(appearance).toStdString());
        ViewHarness harness(AppLanguage::en, appearance);
        QQuickWindow *window = harness.loadWindowFromText(R"(
AppWindow {
    width: 300; height: 100
    Row {
        spacing: 20
        PushButton {
            objectName: "destructive"; destructive: true
            icon.source: Theme.symbolSource("stop.fill", Theme.primary)
            icon.width: 24; icon.height: 24
        }
        PushButton {
            objectName: "ownColour"
            icon.source: Theme.symbolSource("stop.fill", Theme.green)
            icon.color: "transparent"
            icon.width: 24; icon.height: 24
        }
    }
}
)");
        ASSERT_TRUE(harness.show(window));
        const QImage drawn = window->grabWindow();
        const struct
        {
            const char *button;
            const char *colour;
        } cases[] = {{"destructive", "red"}, {"ownColour", "green"}};
        for (const auto &c : cases) {
            SCOPED_TRACE(c.button);
            QQuickItem *button = ViewHarness::findItem(window, QString::fromLatin1(c.button));
            ASSERT_NE(button, nullptr);
            const QColor expected = Theme::shared()->property(c.colour).value<QColor>();
            const QRectF area = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            const qreal ratio = drawn.devicePixelRatio();
            int matching = 0;
            for (int y = int(area.top() * ratio); y < int(area.bottom() * ratio); ++y) {
                for (int x = int(area.left() * ratio); x < int(area.right() * ratio); ++x) {
                    const QColor pixel = drawn.pixelColor(x, y);
                    if (std::abs(pixel.red() - expected.red()) + std::abs(pixel.green() - expected.green())
                            + std::abs(pixel.blue() - expected.blue())
                        < 30)
                        ++matching;
                }
            }
            EXPECT_GE(matching, 20);
        }
    }
}

} // namespace
} // namespace halvet::test
