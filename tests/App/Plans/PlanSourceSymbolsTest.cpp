#include "Views/Components/PathProbeCache.h"
#include "Views/Plans/PlanDetailFlowState.h"
#include "Views/Plans/PlanDetailViewState.h"
#include "Views/Plans/PlanEditorSheetState.h"
#include "Views/Plans/PlanEditorSourcesTabState.h"

#include "Support/Views/PartsOf.h"
#include "Support/ViewModelFixture.h"

#include "Support/ScriptedCoordinator.h"

#include "Platform/MountInfoWatcher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using test::waitUntil;

const QString folderSymbol = QStringLiteral("folder.fill");
const QString fileSymbol = QStringLiteral("doc.text.fill");

// The plan page and the plan editor over a real view model, drawing a source whose kind the
// test changes on disk.
class PlanSourceSymbolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkdir(source));
        const RepositoryProfile location = test::localLocation(QStringLiteral("NAS"));
        plan = test::backupPlan(QStringLiteral("Work"), {location.id}, {source});
        plan.schedule = PlanSchedule::manual;
        coordinator->setWorkspace(test::workspaceOf({location}, {plan}));
        viewModel = environment.makeViewModel(coordinator);
        test::await(viewModel->bootstrap());
    }

    // The source turns from a folder into a file or back.
    void makeSource(bool folder)
    {
        if (folder) {
            ASSERT_TRUE(QFile::remove(source));
            ASSERT_TRUE(QDir().mkdir(source));
        } else {
            ASSERT_TRUE(QDir().rmdir(source));
            QFile file(source);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    // A drive is plugged in, and the watcher is told.
    void mountDrive()
    {
        QFile mountInfo(environment.mountInfoPath());
        ASSERT_TRUE(mountInfo.open(QIODevice::Append));
        mountInfo.write(QStringLiteral("%1 29 8:17 / /media/ann/Stick%1 rw - vfat /dev/sdc1 rw\n").arg(++mounts).toUtf8());
        mountInfo.close();
        MountInfoWatcher *watcher = viewModel->findChild<MountInfoWatcher *>();
        ASSERT_TRUE(watcher);
        watcher->rescan();
    }

    static QString symbolOf(const QVariantList &rows)
    {
        return rows.isEmpty() ? QString() : rows.first().toMap().value(QStringLiteral("symbol")).toString();
    }

    QTemporaryDir scratch;
    const QString source = scratch.filePath(QStringLiteral("Projects"));
    BackupPlan plan;
    test::ViewModelEnvironment environment;
    std::shared_ptr<test::ScriptedCoordinator> coordinator = std::make_shared<test::ScriptedCoordinator>();
    std::unique_ptr<BackupWorkbenchViewModel> viewModel;
    int mounts = 0;
};

// Each screen keeps what it read of its sources; it reads them again when a drive comes or
// goes, and the page also when a sheet opens, so a changed source is not drawn as it was.
TEST_F(PlanSourceSymbolsTest, SourcesAreReadAgainWhenADriveComesOrGoesOrASheetOpens)
{
    PlanDetailViewState page;
    page.attach(test::partsOf<PlanDetailViewState>(*viewModel), plan.id);
    const auto pageSymbol = [&] { return symbolOf(page.flow()->sourceRows()); };
    ASSERT_TRUE(waitUntil([&] { return page.pathProbes().cached(source).has_value(); }));
    EXPECT_EQ(pageSymbol(), folderSymbol);

    PlanEditorSheetState editor;
    editor.attach(test::partsOf<PlanEditorSheetState>(*viewModel));
    editor.setDraft(PlanDraft(plan, std::nullopt, QString()));
    const auto editorSymbol = [&] { return symbolOf(editor.sources()->rows()); };
    ASSERT_TRUE(waitUntil([&] { return editor.pathProbes().cached(source).has_value(); }));
    EXPECT_EQ(editorSymbol(), folderSymbol);

    makeSource(false);
    mountDrive();
    EXPECT_TRUE(waitUntil([&] { return pageSymbol() == fileSymbol; }));
    EXPECT_TRUE(waitUntil([&] { return editorSymbol() == fileSymbol; }));

    makeSource(true);
    viewModel->navigation().showSheet(ActiveSheet::fdaGuide());
    EXPECT_TRUE(waitUntil([&] { return pageSymbol() == folderSymbol; }));
}

} // namespace
} // namespace halvet
