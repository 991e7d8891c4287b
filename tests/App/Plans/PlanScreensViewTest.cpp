#include "Support/Views/ItemLookup.h"
#include "Support/Views/PlanScreensGallery.h"
#include "Support/Views/ViewHarness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace halvet::test {
namespace {

using EditorScene = PlanScreensGallery::EditorScene;
using PageScene = PlanScreensGallery::PageScene;

// Records what the editor asks of the view model.
struct EditorActions
{
    int saves = 0;
    int dismissals = 0;

    PlanEditorSheetState::Actions make()
    {
        PlanEditorSheetState::Actions actions;
        actions.savePlanDraft = [this](PlanDraft) -> AsyncTask<bool> {
            ++saves;
            co_return false;
        };
        actions.dismiss = [this] { ++dismissals; };
        return actions;
    }
};

TEST(PlanScreensViewTest, EveryEditorTabAndPageSituationDrawsWithoutWarnings)
{
    const ViewHarness::Variant variants[] = {{AppLanguage::en, AppAppearance::light},
                                             {AppLanguage::zhHans, AppAppearance::dark}};
    for (const auto &variant : variants) {
        SCOPED_TRACE(variant.name().toStdString());
        ViewHarness harness(variant.language, variant.appearance);
        for (EditorScene scene : {EditorScene::newPlan, EditorScene::sources, EditorScene::removedSource, EditorScene::destinations,
                                  EditorScene::exclusions, EditorScene::refusedRule, EditorScene::refusedRuleElsewhere,
                                  EditorScene::nestedRepository, EditorScene::policy,
                                  EditorScene::deleteAlert}) {
            PlanScreensGallery gallery(variant.language);
            gallery.showEditor(scene);
            QQuickWindow *window = harness.loadWindowFromText(PlanScreensGallery::editorWindowQml(), gallery.editorProperties());
            ASSERT_TRUE(harness.show(window));
            delete window;
        }
        for (PageScene scene : {PageScene::idle, PageScene::running, PageScene::notices, PageScene::lockError,
                                PageScene::emptyPlan, PageScene::credentialsError}) {
            PlanScreensGallery gallery(variant.language);
            gallery.showPage(scene);
            QQuickWindow *window = harness.loadWindowFromText(PlanScreensGallery::pageWindowQml(), gallery.pageProperties());
            ASSERT_TRUE(harness.show(window));
            delete window;
        }
    }
}

QRectF sceneBox(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The progress card's chips of a running plan's destinations share one height, the tallest chip's
// (one with a notice under its name), and one width, whatever their texts.
TEST(PlanScreensViewTest, TheRunningPlansProgressChipsShareOneSize)
{
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        ViewHarness harness(language, AppAppearance::light);
        PlanScreensGallery gallery(language);
        gallery.showPage(PageScene::running);
        QQuickWindow *window = harness.loadWindowFromText(PlanScreensGallery::pageWindowQml(), gallery.pageProperties());
        ASSERT_TRUE(harness.show(window));
        ASSERT_TRUE(ViewHarness::waitForLayoutSettled(window));
        QList<QQuickItem *> chips;
        for (int index = 0; QQuickItem *chip = findItem(window, QStringLiteral("progressChip%1").arg(index)); ++index)
            chips.append(chip);
        ASSERT_GE(chips.size(), 4);
        qreal tallest = 0;
        for (QQuickItem *chip : chips)
            tallest = std::max(tallest, chip->implicitHeight());
        for (QQuickItem *chip : chips) {
            SCOPED_TRACE(chip->objectName().toStdString());
            EXPECT_DOUBLE_EQ(chip->height(), tallest);
            EXPECT_NEAR(chip->width(), chips.first()->width(), 1);
        }
        // Some chip is taller for a notice of its own: the others take its height.
        EXPECT_TRUE(std::any_of(chips.cbegin(), chips.cend(), [&](QQuickItem *chip) { return chip->implicitHeight() < tallest; }));
        delete window;
    }
}

// The policy strip is one grid: its headers and Edit buttons share one line, its values start
// on one, whatever a value wraps to, and each Edit ends at its column's edge beside the divider.
// The strip is shown alone at the page's width and narrower, where more values wrap.
TEST(PlanScreensViewTest, ThePolicyStripKeepsItsHeadersOnOneLine)
{
    const QByteArray stripWindowQml = R"(
AppWindow {
    id: window
    width: 856; height: 200
    required property PlanDetailViewState pageState
    ColumnLayout {
        anchors.fill: parent
        PlanDetailPolicyStrip { stripState: window.pageState.policy }
        Item { Layout.fillHeight: true }
    }
}
)";
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
        ViewHarness harness(language, AppAppearance::light);
        PlanScreensGallery gallery(language);
        gallery.showPage(PageScene::notices); // every guard on: the longest value
        QQuickWindow *window = harness.loadWindowFromText(stripWindowQml, gallery.pageProperties());
        ASSERT_TRUE(harness.show(window));
        bool wrapped = false;
        for (const int width : {856, 640}) {
            SCOPED_TRACE(rawValue(language).toStdString() + " " + std::to_string(width));
            window->resize(width, 200);
            ASSERT_TRUE(QTest::qWaitFor([&] { return window->contentItem()->width() == width; }, 5000));
            ASSERT_TRUE(ViewHarness::waitForLayoutSettled(window)); // laid out and at rest
            QQuickItem *title0 = findItem(window, QStringLiteral("policyTitle0"));
            QQuickItem *edit0 = findItem(window, QStringLiteral("editPolicy0"));
            QQuickItem *value0 = findItem(window, QStringLiteral("policyValue0"));
            ASSERT_TRUE(title0 && edit0 && value0);
            for (int column = 0; column < 3; ++column) {
                SCOPED_TRACE(column);
                QQuickItem *title = findItem(window, QStringLiteral("policyTitle%1").arg(column));
                QQuickItem *edit = findItem(window, QStringLiteral("editPolicy%1").arg(column));
                QQuickItem *value = findItem(window, QStringLiteral("policyValue%1").arg(column));
                ASSERT_TRUE(title && edit && value);
                EXPECT_DOUBLE_EQ(sceneBox(title).top(), sceneBox(title0).top());
                EXPECT_DOUBLE_EQ(sceneBox(edit).top(), sceneBox(edit0).top());
                EXPECT_DOUBLE_EQ(sceneBox(value).top(), sceneBox(value0).top());
                EXPECT_FALSE(value->property("truncated").toBool());
                wrapped = wrapped || value->property("lineCount").toInt() > 1;
                // The label's end is the button's: it ends at the column's edge, a column gap
                // (the grid's spacing) before the divider, or the card's inset for the last one.
                const qreal labelEnd = sceneBox(edit).right() - edit->property("rightPadding").toReal();
                QQuickItem *divider = findItem(window, QStringLiteral("policyDivider%1").arg(column));
                const qreal columnEnd = divider ? sceneBox(divider).left() - 14 : sceneBox(value).right();
                EXPECT_NEAR(labelEnd, columnEnd, 1);
                EXPECT_NEAR(sceneBox(value).right(), columnEnd, 1);
            }
        }
        EXPECT_TRUE(wrapped);
        delete window;
    }
}

TEST(PlanScreensViewTest, ReturnAddsATypedPathAndElsewhereSaves)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    PlanScreensGallery gallery(AppLanguage::en);
    EditorActions recorded;
    gallery.editor.setActions(recorded.make());
    gallery.showEditor(EditorScene::sources);
    QQuickWindow *window = harness.loadWindowFromText(PlanScreensGallery::editorWindowQml(), gallery.editorProperties());
    ASSERT_TRUE(harness.show(window));

    // The sheet keeps the focus out of its fields while it opens.
    ASSERT_TRUE(ViewHarness::waitForSheetsOpened(window));
    QQuickItem *field = findItem(window, QStringLiteral("manualPath"));
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    ASSERT_EQ(window->activeFocusItem(), field);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(gallery.editor.draft().sources.last(), QStringLiteral("~/Notes"));
    EXPECT_TRUE(gallery.editor.sources()->manualPathInput().isEmpty());
    EXPECT_EQ(recorded.saves, 0);

    findItem(window, QStringLiteral("planName"))->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(recorded.saves, 1);
    // Refused: the sheet stays, and shows the draft as it was.
    EXPECT_EQ(recorded.dismissals, 0);
    delete window;
}

// Typed into the rules, a rule restic refuses is named once, under them, its line is marked in
// the box, Save goes off and the footer says why on every tab, where the tab bar marks the
// exclusions; the tester below does not move. Mended, all of it goes.
TEST(PlanScreensViewTest, ARuleResticRefusesIsNamedUnderTheRulesAndSaveStaysOff)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    PlanScreensGallery gallery(AppLanguage::en);
    gallery.showEditor(EditorScene::exclusions);
    QQuickWindow *window = harness.loadWindowFromText(PlanScreensGallery::editorWindowQml(), gallery.editorProperties());
    ASSERT_TRUE(harness.show(window));
    ASSERT_TRUE(ViewHarness::waitForSheetsOpened(window));
    ASSERT_TRUE(ViewHarness::waitForLayoutSettled(window));
    QQuickItem *save = findItem(window, QStringLiteral("savePlan"));
    QQuickItem *refused = findItem(window, QStringLiteral("refusedRules"));
    QQuickItem *tester = findItem(window, QStringLiteral("liveTestPath"));
    QQuickItem *reason = findItem(window, QStringLiteral("saveBlockedReason"));
    ASSERT_TRUE(save && refused && tester && reason);
    EXPECT_TRUE(save->isEnabled());
    // While no rule is refused, the line under the box says quietly how its lines are used.
    const QString hint = QStringLiteral("Each line is an --exclude pattern for restic; try a path in the tester below");
    EXPECT_EQ(drawnText(refused), hint);
    EXPECT_TRUE(drawnText(reason).isEmpty());
    EXPECT_EQ(findItem(window, QStringLiteral("refusedRuleMark")), nullptr);
    const qreal testerTop = sceneTop(tester);

    ASSERT_TRUE(ViewHarness::click(window, QStringLiteral("customGlobs")));
    QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, '[');
    QTest::keyClick(window, 'a');
    EXPECT_TRUE(gallery.editor.draft().customGlobsText.endsWith(QStringLiteral("*.log\n[a")));
    ASSERT_TRUE(ViewHarness::waitForLayoutSettled(window));
    EXPECT_EQ(drawnText(refused), QStringLiteral("Invalid rule: [a"));
    EXPECT_EQ(sceneTop(tester), testerTop);
    EXPECT_EQ(drawnText(findItem(window, QStringLiteral("verdict"))), QStringLiteral("Correct the invalid rule above first"));
    EXPECT_FALSE(save->isEnabled());
    const QString why = QStringLiteral("Correct the invalid rule under 'Exclusions' first");
    EXPECT_EQ(drawnText(reason), why);
    // The mark lies on the fifth line of the box, the one typed.
    QQuickItem *rules = findItem(window, QStringLiteral("customGlobs"));
    QQuickItem *mark = findItem(window, QStringLiteral("refusedRuleMark"));
    ASSERT_NE(mark, nullptr);
    const qreal lineHeight = mark->height();
    EXPECT_GT(lineHeight, 0);
    EXPECT_NEAR(sceneTop(mark) - sceneTop(rules), rules->property("topPadding").toReal() + 4 * lineHeight, 1);

    // On another tab the footer still says why, and the exclusions' tab carries the mark.
    gallery.editor.setActiveTabIndex(0);
    ASSERT_TRUE(ViewHarness::waitForLayoutSettled(window));
    EXPECT_EQ(drawnText(reason), why);
    QQuickItem *tabs = findItem(window, QStringLiteral("tabs"));
    ASSERT_NE(tabs, nullptr);
    for (int tab = 0; tab < 4; ++tab) {
        QQuickItem *tabMark = findItem(tabs, QStringLiteral("segmentMark%1").arg(tab));
        EXPECT_EQ(tabMark != nullptr && tabMark->isVisible(), tab == 2) << tab;
    }

    gallery.editor.setActiveTabIndex(2);
    ASSERT_TRUE(ViewHarness::waitForLayoutSettled(window));
    ASSERT_TRUE(ViewHarness::click(window, QStringLiteral("customGlobs")));
    QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(window, ']');
    refused = findItem(window, QStringLiteral("refusedRules"));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(drawnText(refused), hint);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ViewHarness::findItem(window, QStringLiteral("refusedRuleMark")); }, 2000));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(drawnText(reason).isEmpty());
    EXPECT_FALSE(findItem(tabs, QStringLiteral("segmentMark2"))->isVisible());
    delete window;
}

// Save is off without a source or a destination: the footer names the tab to go to, and the tab
// bar marks it.
TEST(PlanScreensViewTest, TheFooterSaysWhySaveIsOff)
{
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        ViewHarness harness(language, AppAppearance::light);
        PlanScreensGallery gallery(language);
        gallery.showEditor(EditorScene::sources);
        QQuickWindow *window = harness.loadWindowFromText(PlanScreensGallery::editorWindowQml(), gallery.editorProperties());
        ASSERT_TRUE(harness.show(window));
        ASSERT_TRUE(ViewHarness::waitForSheetsOpened(window));
        QQuickItem *reason = findItem(window, QStringLiteral("saveBlockedReason"));
        QQuickItem *tabs = findItem(window, QStringLiteral("tabs"));
        ASSERT_TRUE(reason && tabs);
        const bool english = language == AppLanguage::en;
        const struct
        {
            const char *name;
            std::function<void(PlanDraft &)> edit;
            QString reason;
            int markedTab;
        } cases[] = {
            {"no source", [](PlanDraft &draft) { draft.sources = {QStringLiteral("  ")}; },
             english ? QStringLiteral("Add a folder to back up under 'Sources' first") : QStringLiteral("请先在「源目录」中添加要备份的文件夹"), 0},
            {"no destination", [](PlanDraft &draft) { draft.destinationIDs.clear(); },
             english ? QStringLiteral("Choose a storage location under 'Destinations' first")
                     : QStringLiteral("请先在「目标位置」中选择存储位置"), 1},
        };
        const PlanDraft complete = gallery.editor.draft();
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            gallery.editor.editDraft(c.edit);
            ASSERT_TRUE(ViewHarness::waitForLayoutSettled(window));
            EXPECT_FALSE(findItem(window, QStringLiteral("savePlan"))->isEnabled());
            EXPECT_EQ(drawnText(reason), c.reason);
            EXPECT_FALSE(reason->property("truncated").toBool());
            for (int tab = 0; tab < 4; ++tab) {
                QQuickItem *tabMark = findItem(tabs, QStringLiteral("segmentMark%1").arg(tab));
                EXPECT_EQ(tabMark != nullptr && tabMark->isVisible(), tab == c.markedTab) << tab;
            }
            gallery.editor.editDraft([&](PlanDraft &draft) { draft = complete; });
            EXPECT_TRUE(drawnText(reason).isEmpty());
        }
        delete window;
    }
}

// The warning of a repository inside a source comes below the tabs' content: the tab bar and the
// fields stay where they are.
TEST(PlanScreensViewTest, TheNestedRepositoryWarningMovesNothing)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    PlanScreensGallery gallery(AppLanguage::en);
    gallery.showEditor(EditorScene::sources);
    QQuickWindow *window = harness.loadWindowFromText(PlanScreensGallery::editorWindowQml(), gallery.editorProperties());
    ASSERT_TRUE(harness.show(window));
    ASSERT_TRUE(ViewHarness::waitForSheetsOpened(window));
    ASSERT_TRUE(ViewHarness::waitForLayoutSettled(window));
    QQuickItem *tabs = findItem(window, QStringLiteral("tabs"));
    QQuickItem *field = findItem(window, QStringLiteral("manualPath"));
    QQuickItem *save = findItem(window, QStringLiteral("savePlan"));
    ASSERT_TRUE(tabs && field && save);
    const qreal tabsTop = sceneTop(tabs), fieldTop = sceneTop(field), saveTop = sceneTop(save);
    EXPECT_EQ(ViewHarness::findItem(window, QStringLiteral("nestedRepositoryWarning")), nullptr);

    // A location comes whose repository lies inside the first source.
    gallery.addLocationInsideASource();
    QQuickItem *warning = ViewHarness::waitForItem(window, QStringLiteral("nestedRepositoryWarning"), 5000);
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(drawnText(warning).contains(QStringLiteral("lies inside the source '~/Projects'")))
        << drawnText(warning).toStdString();
    EXPECT_EQ(sceneTop(tabs), tabsTop);
    EXPECT_EQ(sceneTop(field), fieldTop);
    EXPECT_EQ(sceneTop(save), saveTop);
    EXPECT_LT(sceneTop(warning), sceneTop(save));
    delete window;
}

TEST(PlanScreensViewTest, TheLastDestinationsSwitchStaysOn)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    PlanScreensGallery gallery(AppLanguage::en);
    gallery.showEditor(EditorScene::destinations);
    gallery.editor.destinations()->setDestination(gallery.server.id.toString(), false);
    QQuickWindow *window = harness.loadWindowFromText(PlanScreensGallery::editorWindowQml(), gallery.editorProperties());
    ASSERT_TRUE(harness.show(window));

    QQuickItem *nasSwitch = findItem(window, QStringLiteral("destination0"));
    ASSERT_NE(nasSwitch, nullptr);
    EXPECT_TRUE(nasSwitch->property("checked").toBool());
    ASSERT_TRUE(clickCentre(window, nasSwitch));
    EXPECT_EQ(gallery.editor.draft().destinationIDs, QList<QUuid>{gallery.nas.id});
    EXPECT_TRUE(nasSwitch->property("checked").toBool());

    // Another location switched on goes after it.
    ASSERT_TRUE(clickCentre(window, findItem(window, QStringLiteral("destination1"))));
    EXPECT_EQ(gallery.editor.draft().destinationIDs, (QList<QUuid>{gallery.nas.id, gallery.cloud.id}));
    EXPECT_TRUE(findItem(window, QStringLiteral("destination1"))->property("checked").toBool());
    delete window;
}

// Linux has no cloud placeholder files: the switch shows the stored value, a click changes
// nothing, and the row's caption says why, in both languages.
TEST(PlanScreensViewTest, TheCloudPlaceholderSwitchIsDisabledAndSaysWhy)
{
    const std::pair<AppLanguage, const char *> captions[] = {
        {AppLanguage::en, "Unavailable on Linux: there are no cloud placeholders to skip"},
        {AppLanguage::zhHans, "Linux 上不可用：没有需要跳过的云盘占位文件"}};
    for (const auto &[language, caption] : captions) {
        SCOPED_TRACE(rawValue(language).toStdString());
        ViewHarness harness(language, AppAppearance::light);
        PlanScreensGallery gallery(language);
        gallery.showEditor(EditorScene::exclusions);
        ASSERT_TRUE(gallery.editor.draft().cloudFiles);
        QQuickWindow *window = harness.loadWindowFromText(PlanScreensGallery::editorWindowQml(), gallery.editorProperties());
        ASSERT_TRUE(harness.show(window));

        QQuickItem *cloudSwitch = findItem(window, QStringLiteral("cloudFiles"));
        ASSERT_NE(cloudSwitch, nullptr);
        // Drawn off, as it cannot act; the stored value stays.
        EXPECT_FALSE(cloudSwitch->isEnabled());
        EXPECT_FALSE(cloudSwitch->property("checked").toBool());
        ASSERT_TRUE(clickCentre(window, cloudSwitch));
        EXPECT_FALSE(cloudSwitch->property("checked").toBool());
        EXPECT_TRUE(gallery.editor.draft().cloudFiles);
        QQuickItem *subtitle = findItem(window, QStringLiteral("cloudFilesRowSubtitle"));
        ASSERT_NE(subtitle, nullptr);
        EXPECT_TRUE(subtitle->isVisible());
        EXPECT_EQ(drawnText(subtitle), QString::fromUtf8(caption));
        // The switch beside it still works.
        ASSERT_TRUE(clickCentre(window, findItem(window, QStringLiteral("devCaches"))));
        EXPECT_FALSE(gallery.editor.draft().devCaches);
        delete window;
    }
}

TEST(PlanScreensViewTest, TheActivityLogOpensAndBackUpNowNeedsSources)
{
    ViewHarness harness(AppLanguage::en, AppAppearance::light);
    PlanScreensGallery gallery(AppLanguage::en);
    gallery.showPage(PageScene::emptyPlan);
    gallery.page.activityLog()->setExpanded(false);
    QQuickWindow *window = harness.loadWindowFromText(PlanScreensGallery::pageWindowQml(), gallery.pageProperties());
    ASSERT_TRUE(harness.show(window));

    EXPECT_FALSE(findItem(window, QStringLiteral("backUpNow"))->isEnabled());
    // The entries open and close in an animation of the card's height, not at once.
    QQuickItem *body = findItem(window, QStringLiteral("logBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->isVisible());
    ASSERT_TRUE(clickCentre(window, findItem(window, QStringLiteral("logDisclosure"))));
    EXPECT_TRUE(gallery.page.activityLog()->isExpanded());
    const qreal open = body->childItems().constFirst()->implicitHeight();
    ASSERT_GT(open, 0);
    EXPECT_LT(body->height(), open);
    EXPECT_TRUE(QTest::qWaitFor([&] { return body->height() == open; }, 2000));
    ASSERT_TRUE(clickCentre(window, findItem(window, QStringLiteral("logDisclosure"))));
    EXPECT_FALSE(gallery.page.activityLog()->isExpanded());
    EXPECT_TRUE(body->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !body->isVisible(); }, 2000));
    delete window;
}

} // namespace
} // namespace halvet::test
