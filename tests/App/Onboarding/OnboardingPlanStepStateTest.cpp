// The wizard's plan step: the suggested and picked sources.
#include "Support/Views/OnboardingWizardFixture.h"
#include "Views/Components/PathProbeCache.h"
#include "Services/FilePicker.h"

#include "Support/FileDialogDriver.h"

#include "Storage/TildeExpansion.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTest>

namespace halvet {
namespace {

using P = StorageProviderPreset;
using test::waitUntil;

// Adds nothing to the shared fixture. The tests put files, folders and links into its temporary
// home and compare them with what the plan step lists and ticks. Suggestions are looked up in the
// background through the path cache, so a test that expects one to appear waits for it.
class OnboardingPlanStepStateTest : public test::OnboardingWizardFixture
{
};

TEST_F(OnboardingPlanStepStateTest, DefaultSourcesInAnEmptyHome)
{
    // Neither folder has been created here: when none of the default sources exist, these two are
    // proposed all the same. The next test shows that Desktop drops out as soon as others are
    // found.
    EXPECT_EQ(OnboardingPlanStepState::initialExistingDefaultPaths(),
              (QStringList{QStringLiteral("~/Documents"), QStringLiteral("~/Desktop")}));
    const auto wizard = open();
    // The step lists its sources sorted, so Desktop comes first, unlike in the default order
    // above.
    EXPECT_EQ(wizard->plan()->sourceList(), (QStringList{QStringLiteral("~/Desktop"), QStringLiteral("~/Documents")}));
    wizard->plan()->setSourceChecked(QStringLiteral("~/Desktop"), false);
    EXPECT_EQ(wizard->plan()->sourceList(), QStringList{QStringLiteral("~/Documents")});
    wizard->plan()->setSourceChecked(QStringLiteral("~/Documents"), false);
    EXPECT_TRUE(wizard->plan()->sourceList().isEmpty());
    completeLocationAndKey(*wizard);
    // Location and key are complete, so it is the empty source list that keeps the finish button
    // off.
    EXPECT_FALSE(wizard->finishEnabled());
}

TEST_F(OnboardingPlanStepStateTest, DefaultSourcesThatExistAndPickedPaths)
{
    QDir(home.path()).mkpath(QStringLiteral(".ssh"));
    QDir(home.path()).mkpath(QStringLiteral("Workspaces"));
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QFile gitconfig(home.filePath(QStringLiteral(".gitconfig")));
    ASSERT_TRUE(gitconfig.open(QIODevice::WriteOnly));
    gitconfig.close();

    // Only defaults that exist are taken, in their own fixed order and not sorted: Desktop is
    // absent and drops out. Workspaces exists but is not ticked from the start; it shows up later
    // as a mere suggestion.
    EXPECT_EQ(OnboardingPlanStepState::initialExistingDefaultPaths(),
              (QStringList{QStringLiteral("~/Documents"), QStringLiteral("~/.ssh"), QStringLiteral("~/.gitconfig")}));
    const auto wizard = open();
    const QString documents = home.filePath(QStringLiteral("Documents"));
    // Picked, unticked, then picked again with a second folder: Documents must stay a single entry
    // and end up ticked again.
    wizard->plan()->addPickedPaths({documents});
    wizard->plan()->setSourceChecked(documents, false);
    wizard->plan()->addPickedPaths({documents, home.filePath(QStringLiteral("Workspaces"))});
    EXPECT_EQ(wizard->plan()->customFolders(), (QStringList{documents, home.filePath(QStringLiteral("Workspaces"))}));
    // The suggestions that exist show once the path cache has found them.
    ASSERT_TRUE(waitUntil([&] { return wizard->plan()->sourceList().contains(QStringLiteral("~/Workspaces")); }));

    // Splits the rows into three lists, so that order, ticks and the file symbol can each be
    // compared as a whole.
    QStringList paths;
    QStringList checked;
    QStringList files;
    for (const QVariant &row : wizard->plan()->sourceRows()) {
        const QVariantMap entry = row.toMap();
        paths.append(entry.value(QStringLiteral("path")).toString());
        if (entry.value(QStringLiteral("checked")).toBool())
            checked.append(paths.last());
        if (entry.value(QStringLiteral("symbol")) == QStringLiteral("doc.text.fill"))
            files.append(paths.last());
    }
    // Sorted as plain text: '/' sorts before '~', so the picked folders come first, and '.' sorts
    // before letters. Documents appears twice, because the picked absolute path and the suggested
    // "~/Documents" are separate entries.
    EXPECT_EQ(paths, (QStringList{documents, home.filePath(QStringLiteral("Workspaces")), QStringLiteral("~/.gitconfig"),
                                  QStringLiteral("~/.ssh"), QStringLiteral("~/Documents"), QStringLiteral("~/Workspaces")}));
    // The same list without "~/Workspaces", which is suggested but not ticked.
    EXPECT_EQ(checked, (QStringList{documents, home.filePath(QStringLiteral("Workspaces")), QStringLiteral("~/.gitconfig"),
                                    QStringLiteral("~/.ssh"), QStringLiteral("~/Documents")}));
    // Of the paths here only .gitconfig is a file; the folders must not carry the document symbol.
    EXPECT_EQ(files, QStringList{QStringLiteral("~/.gitconfig")});
}

// A suggested source that is a link says where it leads, as the plan's page does; the others say
// nothing.
TEST_F(OnboardingPlanStepStateTest, ALinkedSourceShowsWhereItLeads)
{
    const QString real = home.filePath(QStringLiteral("Sync/Documents"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, home.filePath(QStringLiteral("Documents"))));
    QDir(home.path()).mkpath(QStringLiteral(".ssh"));
    const auto wizard = open();
    // Reads the rows anew on each call, so the wait below can see a target that turns up later.
    const auto linkTargets = [&] {
        QHash<QString, QString> targets;
        for (const QVariant &row : wizard->plan()->sourceRows())
            targets.insert(row.toMap().value(QStringLiteral("path")).toString(),
                           row.toMap().value(QStringLiteral("linkTarget")).toString());
        return targets;
    };
    ASSERT_TRUE(waitUntil([&] { return linkTargets().value(QStringLiteral("~/Documents")) == QStringLiteral("→ ") + real; }));
    // The fallback "missing" tells a row that is not listed from a row that is listed with no link
    // target; only the second may pass.
    EXPECT_EQ(linkTargets().value(QStringLiteral("~/.ssh"), QStringLiteral("missing")), QString());
}

TEST_F(OnboardingPlanStepStateTest, TheSourceDialogTakesFoldersAndFilesTogetherAndTicksThem)
{
    QDir(home.path()).mkpath(QStringLiteral("Projects"));
    QFile notes(home.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    const QString projects = home.filePath(QStringLiteral("Projects"));
    const auto wizard = open();
    // Listed already but unticked: it stays one entry and becomes ticked.
    wizard->plan()->addPickedPaths({projects});
    wizard->plan()->setSourceChecked(projects, false);

    wizard->plan()->chooseSources();
    // The picker is a child of the wizard and is looked up after chooseSources, which returns
    // while its dialog is still open.
    auto *picker = wizard->findChild<FilePicker *>();
    ASSERT_NE(picker, nullptr);
    QSignalSpy picked(picker, &FilePicker::picked);
    ASSERT_NE(picker->dialog(), nullptr);
    QFileDialog &dialog = *picker->dialog();
    // With this option on, the dialog would show folders only and notes.txt could not be picked.
    EXPECT_FALSE(dialog.testOption(QFileDialog::ShowDirsOnly));
    test::FileDialogDriver driver(dialog);
    ASSERT_TRUE(driver.showFolder(home.path(), {QStringLiteral("Projects"), QStringLiteral("notes.txt")}));
    ASSERT_TRUE(driver.select({QStringLiteral("notes.txt"), QStringLiteral("Projects")}));
    // QFileDialog makes accept() protected, while it is public in QDialog; the call is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog &>(dialog).accept();
    ASSERT_EQ(picked.size(), 1);
    const QStringList paths = picked[0][0].toStringList();
    // Compared as sets, because the order in which the dialog reports a selection is not what is
    // tested.
    EXPECT_EQ(QSet<QString>(paths.begin(), paths.end()), (QSet<QString>{projects, home.filePath(QStringLiteral("notes.txt"))}));
    // Projects was listed before the dialog opened and keeps its place; notes.txt is appended
    // after it.
    QStringList expected{projects};
    expected.append(home.filePath(QStringLiteral("notes.txt")));
    EXPECT_EQ(wizard->plan()->customFolders(), expected);
    for (const QString &path : paths)
        EXPECT_TRUE(wizard->plan()->selectedSources().contains(path)) << path.toStdString();

    // A cancelled dialog changes nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->dialog() == nullptr; }, 5000));
    // The dialog has to be gone first, or the check after the next chooseSources could find the
    // old one.
    const QSet<QString> ticked = wizard->plan()->selectedSources();
    wizard->plan()->chooseSources();
    ASSERT_NE(picker->dialog(), nullptr);
    picker->dialog()->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->dialog() == nullptr; }, 5000));
    // The spy has watched the picker since before the first dialog, so a count still at 1 means
    // that rejecting announced nothing.
    EXPECT_EQ(picked.size(), 1);
    EXPECT_EQ(wizard->plan()->customFolders(), expected);
    EXPECT_EQ(wizard->plan()->selectedSources(), ticked);
}

// The list is drawn from the path cache, never from the disk on each change: what the cache
// knows holds until it learns again.
TEST_F(OnboardingPlanStepStateTest, TheSourceListComesFromThePathCache)
{
    const auto wizard = open();
    OnboardingPlanStepState &plan = *wizard->plan();
    QSignalSpy changed(&plan, &OnboardingPlanStepState::changed);
    // The cache is asked with full paths, so the tilde has to be expanded first.
    const QString ssh = TildeExpansion::expand(QStringLiteral("~/.ssh"));
    // Called for its effect, not its result: asking for the list is what starts the lookups in the
    // cache.
    plan.sourceList();
    ASSERT_TRUE(waitUntil([&] { return plan.pathProbes().cached(ssh).has_value(); }));
    EXPECT_GT(changed.size(), 0);
    // An absent folder is a known answer too: the cache has a value for it, and that value says it
    // is no folder.
    EXPECT_FALSE(plan.pathProbes().cached(ssh)->isFolder);

    // Created after the cache has learned that it is absent, so the edits below must go on leaving
    // it out.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".ssh")));
    for (const QString &name : {QStringLiteral("M"), QStringLiteral("My"), QStringLiteral("My plan")}) {
        plan.setPlanName(name);
        EXPECT_FALSE(plan.sourceList().contains(QStringLiteral("~/.ssh")));
        plan.sourceRows();
    }

    // Once the cache is emptied, the next request for the list looks again, and the folder appears
    // when the answer is in.
    plan.pathProbes().clear();
    plan.sourceList();
    EXPECT_TRUE(waitUntil([&] { return plan.sourceList().contains(QStringLiteral("~/.ssh")); }));
}

} // namespace
} // namespace halvet
