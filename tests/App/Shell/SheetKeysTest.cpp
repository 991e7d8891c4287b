// The keyboard in the main window's sheets: Escape closes each, the file-access guide's Done
// answers Return, and Tab walks a sheet's controls in the order they are laid out. A help
// popover, on a page or in a sheet, closes on Escape before anything else does.

#include "Support/Views/ItemLookup.h"
#include "Support/Views/ShellHarness.h"
#include "Support/Views/ViewHarness.h"
#include "Views/Components/DiagnosticLogsSheetState.h"
#include "Views/Components/PathProbeCache.h"
#include "Views/Locations/EditLocationSheetState.h"
#include "Views/Plans/PlanEditorSheetState.h"
#include "Views/Shell/ContentViewState.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace halvet::test {
namespace {

struct SheetCase
{
    const char *name;
    std::function<ActiveSheet(BackupWorkbenchViewModel &)> open;
    // What the sheet reads as it opens (off the GUI thread) is in: the sheet has taken its
    // final form. An answer that comes in while Tab walks the sheet changes what Tab reaches.
    std::function<bool(ContentViewState &)> hasRead = [](ContentViewState &) { return true; };
};

QList<SheetCase> sheets()
{
    return {
        {"fdaGuide", [](BackupWorkbenchViewModel &) { return ActiveSheet::fdaGuide(); }},
        {"diagnosticLogs", [](BackupWorkbenchViewModel &) { return ActiveSheet::diagnosticLogs(); },
         [](ContentViewState &content) { return content.diagnosticLogs() && !content.diagnosticLogs()->isLoading(); }},
        {"addLocation", [](BackupWorkbenchViewModel &) { return ActiveSheet::addLocation(std::nullopt); }},
        // The keyring's answer decides whether the key card takes a master key and whether Test
        // is enabled.
        {"editLocation",
         [](BackupWorkbenchViewModel &model) { return ActiveSheet::editLocation(model.workspace().workspaceState().repositories.constFirst().id); },
         [](ContentViewState &content) { return content.editLocationSheet() && content.editLocationSheet()->hasReadStoredSecrets(); }},
        // The sources' rows show what the file system holds at each.
        {"planEditor",
         [](BackupWorkbenchViewModel &model) {
             return ActiveSheet::planEditor(PlanDraft(model.workspace().workspaceState().plans.constFirst(), std::nullopt, {}));
         },
         [](ContentViewState &content) { return content.planEditor() && !content.planEditor()->pathProbes().isLookingUp(); }},
    };
}

class SheetKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(shell.launch());
        main = shell.delegate().mainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    }
    bool open(const SheetCase &c)
    {
        shell.viewModel().navigation().showSheet(c.open(shell.viewModel()));
        const bool shown =
            QTest::qWaitFor([&] { return shell.delegate().contentState().sheetKind() == QLatin1String(c.name); }, 5000)
            && QTest::qWaitFor([&] { return ViewHarness::findItem(main, QStringLiteral("sheetContent")) != nullptr; }, 5000);
        // Keys reach the sheet once it holds the focus and its opening phase is over; its controls
        // lie where they stay once it has read what it reads and its layout has come to rest.
        return shown && ViewHarness::waitForSheetsOpened(main)
            && QTest::qWaitFor([&] { return ViewHarness::focusIsInPopup(main); }, 5000)
            && QTest::qWaitFor([&] { return c.hasRead(shell.delegate().contentState()); }, 10000)
            && ViewHarness::waitForLayoutSettled(main);
    }
    bool closed()
    {
        return QTest::qWaitFor([&] { return !shell.viewModel().navigation().activeSheet().has_value(); }, 5000);
    }

    ViewHarness views{AppLanguage::en, AppAppearance::light};
    ShellHarness shell{ShellHarness::showcaseWorkspace(), AppLanguage::en, AppAppearance::light};
    QQuickWindow *main = nullptr;
};

TEST_F(SheetKeysTest, EscapeClosesEverySheet)
{
    for (const SheetCase &c : sheets()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(open(c));
        QTest::keyClick(main, Qt::Key_Escape);
        EXPECT_TRUE(closed());
    }
}

TEST_F(SheetKeysTest, ReturnIsTheFileAccessGuidesDone)
{
    ASSERT_TRUE(open(sheets().constFirst()));
    QTest::keyClick(main, Qt::Key_Return);
    EXPECT_TRUE(closed());
}

// Tab from control to control until it comes round again: each next control lies further down
// the sheet, or on the same row further right, and every one belongs to the sheet.
TEST_F(SheetKeysTest, TabFollowsTheLayoutInsideEverySheet)
{
    for (const SheetCase &c : sheets()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(open(c));
        QQuickItem *sheet = ViewHarness::findItem(main, QStringLiteral("sheetContent"));
        ASSERT_NE(sheet, nullptr);
        QList<QQuickItem *> order;
        for (int step = 0; step < 60; ++step) {
            QTest::keyClick(main, Qt::Key_Tab);
            QQuickItem *focused = main->activeFocusItem();
            if (!focused || (!order.isEmpty() && focused == order.constFirst()))
                break;
            order.append(focused);
        }
        ASSERT_GE(order.size(), 1);
        for (qsizetype index = 0; index < order.size(); ++index) {
            QQuickItem *item = order[index];
            EXPECT_TRUE(sheet->isAncestorOf(item)) << item->metaObject()->className() << " " << item->objectName().toStdString();
            if (index == 0)
                continue;
            QQuickItem *previous = order[index - 1];
            // Of two controls on different scrolling areas, the area's place counts.
            const auto place = [&](QQuickItem *control, QQuickItem *other) {
                QQuickItem *shown = control;
                for (QQuickItem *up = control; up && up != sheet; up = up->parentItem()) {
                    if (up->inherits("QQuickFlickable") && !up->isAncestorOf(other))
                        shown = up;
                }
                return shown->mapRectToScene(shown->boundingRect());
            };
            const QRectF before = place(previous, item);
            const QRectF after = place(item, previous);
            const qreal tolerance = std::min(after.height(), before.height()) / 2;
            const bool sameRow = std::abs(after.center().y() - before.center().y()) < tolerance;
            const bool below = after.center().y() > before.center().y() + tolerance;
            EXPECT_TRUE(below || (sameRow && after.center().x() > before.center().x()))
                << index << ": " << previous->metaObject()->className() << " " << previous->objectName().toStdString() << " "
                << before.center().x() << "," << before.center().y() << " -> " << item->metaObject()->className() << " "
                << item->objectName().toStdString() << " " << after.center().x() << "," << after.center().y();
        }
        shell.viewModel().navigation().closeSheet();
        ASSERT_TRUE(closed());
        ASSERT_TRUE(QTest::qWaitFor([&] { return ViewHarness::findItem(main, QStringLiteral("sheetContent")) == nullptr; }, 5000));
    }
}

// The first visible "?" of a help topic under `root`.
QQuickItem *helpButtonIn(QQuickItem *root)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (QByteArray(root->metaObject()->className()).startsWith("HelpPopoverButton"))
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = helpButtonIn(child))
            return found;
    }
    return nullptr;
}

// Opens the popover of the help button with a click; the popover, once it shows.
QObject *openHelp(QQuickWindow *window, QQuickItem *button)
{
    if (!clickCentre(window, button))
        return nullptr;
    QObject *popover = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        popover = button->findChild<QObject *>(QStringLiteral("helpPopover"));
        return popover && popover->property("opened").toBool();
    }, 5000);
    return shown ? popover : nullptr;
}

TEST_F(SheetKeysTest, EscapeClosesAHelpPopoverFirst)
{
    // On a page: the location's integrity check.
    shell.viewModel().navigation().selectSidebar(SidebarSelection::location(ShellHarness::showcaseCloudID()));
    // The button is looked for once the page stands: the content drawn before it is torn down.
    QQuickItem *pageHelp = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return ViewHarness::waitForLayoutSettled(main) && (pageHelp = helpButtonIn(main->contentItem())) != nullptr;
    }, 10000));
    QObject *popover = openHelp(main, pageHelp);
    ASSERT_NE(popover, nullptr);
    QTest::keyClick(main, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popover->property("visible").toBool(); }, 5000));

    // In a sheet: the plan editor's retention; the sheet stays until a second Escape.
    ASSERT_TRUE(open(sheets().constLast()));
    PlanEditorSheetState *editor = shell.delegate().contentState().planEditor();
    ASSERT_NE(editor, nullptr);
    const QStringList tabs = editor->property("tabTitles").toStringList();
    for (int tab = 0; tab < tabs.size() && editor->activeTabID() != QStringLiteral("policy"); ++tab)
        editor->setActiveTabIndex(tab);
    ASSERT_EQ(editor->activeTabID(), QStringLiteral("policy"));
    QQuickItem *sheetHelp = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return ViewHarness::waitForLayoutSettled(main)
            && (sheetHelp = helpButtonIn(ViewHarness::findItem(main, QStringLiteral("sheetContent")))) != nullptr;
    }, 10000));
    popover = openHelp(main, sheetHelp);
    ASSERT_NE(popover, nullptr);
    QTest::keyClick(main, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popover->property("visible").toBool(); }, 5000));
    EXPECT_TRUE(shell.viewModel().navigation().activeSheet().has_value());
    QTest::keyClick(main, Qt::Key_Escape);
    EXPECT_TRUE(closed());
}

} // namespace
} // namespace halvet::test
