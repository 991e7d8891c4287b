#include "Engine/ResticEngine.h"
#include "Engine/ResticEngineError.h"
#include "Engine/RestoreIncompleteError.h"
#include "Support/DiskEntries.h"
#include "Support/EngineErrorCapture.h"
#include "Support/EngineTimeBound.h"
#include "Support/MissingTestTool.h"
#include "Support/PrivateRuntimeFolder.h"
#include "Support/ResticRepositoryTemplate.h"
#include "Support/ResticTestRepository.h"
#include "Support/TestPaths.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvet {
namespace {

using test::DiskEntries;
using test::ResticRepositoryTemplate;
using test::ResticTestRepository;

// One snapshot of "home/Documents": a file, a folder and a folder in it.
struct LinkedSnapshot
{
    ResticRepositoryTemplate::Copy repository;
    QString source;
    QString snapshotID;
    EngineConnection connection;
};

const QHash<QString, QByteArray> &documentFiles()
{
    static const QHash<QString, QByteArray> files{{QStringLiteral("a.txt"), "a\n"},
                                                  {QStringLiteral("sub/b.txt"), "b\n"},
                                                  {QStringLiteral("sub/deeper/c.txt"), "c\n"}};
    return files;
}

// restic restores a snapshot path below the target under its full path: the place of the
// snapshot's "home/Documents" in a folder that stands for the disk's root.
QString placeIn(const QString &root, const QString &snapshotPath)
{
    return root + snapshotPath;
}

// Where the files of the snapshot's folder (by their paths in it) land: in `folder`.
QHash<QString, QString> landingIn(const QString &folder, const QStringList &files)
{
    QHash<QString, QString> landing;
    for (const QString &file : files)
        landing.insert(file, folder + QLatin1Char('/') + file);
    return landing;
}

void makeLink(const QString &link, const QString &target)
{
    QDir().mkpath(QFileInfo(link).path());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << link.toStdString();
}

class RestoreThroughLinksTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!ResticRepositoryTemplate::unavailableReason().isEmpty())
            return;
        shared = new LinkedSnapshot{ResticRepositoryTemplate::shared()->makeCopy(), {}, {}, {}};
        shared->source = QDir(shared->repository.workFolder()).filePath(QStringLiteral("home/Documents"));
        ResticTestRepository::writeFiles(shared->source, documentFiles());
        shared->snapshotID = ResticTestRepository(shared->repository.repositoryPath(), shared->repository.password(),
                                                  shared->repository.cacheDirectory())
                                 .backup({shared->source});
        shared->connection = EngineConnection::local(shared->repository.repositoryPath(), shared->repository.password(),
                                                     shared->repository.cacheDirectory());
    }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        if (!shared)
            HALVET_SKIP_WITHOUT_TOOL(ResticRepositoryTemplate::unavailableReason().toStdString());
    }
    void TearDown() override { EXPECT_TRUE(m_runtime.secretFolders().isEmpty()); }

    QList<RestoreProgressEvent> restore(const QStringList &includes, const QString &target,
                                        RestoreOverwriteBehavior policy)
    {
        auto stream = m_engine.restore(shared->connection, shared->snapshotID, includes, target, policy);
        QList<RestoreProgressEvent> events;
        while (auto event = stream.next(m_bound.token()))
            events.append(*event);
        return events;
    }

    // A snapshot of its own of a new folder `name` holding `files`: the folder and the snapshot.
    static std::pair<QString, QString> snapshotOf(const QString &name, const QHash<QString, QByteArray> &files)
    {
        const QString source = QDir(shared->repository.workFolder()).filePath(name);
        ResticTestRepository::writeFiles(source, files);
        const QString id = ResticTestRepository(shared->repository.repositoryPath(), shared->repository.password(),
                                                shared->repository.cacheDirectory())
                               .backup({source});
        return {source, id};
    }

    // A restore to its end: its events, and the description of the failure it ended with.
    QList<RestoreProgressEvent> restoreOf(const QString &snapshotID, const QString &target, RestoreOverwriteBehavior policy,
                                          std::optional<QString> &failure)
    {
        auto stream = m_engine.restore(shared->connection, snapshotID, {}, target, policy);
        QList<RestoreProgressEvent> events;
        try {
            while (auto event = stream.next(m_bound.token()))
                events.append(*event);
        } catch (const RestoreIncompleteError &error) {
            failure = error.description();
        }
        return events;
    }

    static QStringList namedItems(const QList<RestoreProgressEvent> &events)
    {
        QStringList named;
        for (const RestoreProgressEvent &event : events) {
            if (const auto *error = event.as<RestoreProgressEvent::Error>())
                named.append(error->event.item.value_or(QString()) + QStringLiteral(": ")
                             + error->event.error.value_or(ResticStreamErrorEvent::ErrorDetail{}).message.value_or(QString()));
        }
        return named;
    }

    static inline LinkedSnapshot *shared = nullptr;
    test::PrivateRuntimeFolder m_runtime;
    ResticEngine m_engine{test::TestPaths::resticExecutable()};
    test::EngineTimeBound m_bound{std::chrono::seconds(180)};
};

// Every restore into a place reached through links, the one given as target and those that stand
// where the snapshot has a folder (a restore to the original place, here a folder standing for the
// disk's root): each link stays as it was, the files land in the folders the links lead to, and
// nothing else on the disk changes. "D" is the snapshot's folder, "R" the root folder.
TEST_F(RestoreThroughLinksTest, EveryLinkStaysAndTheFilesLandWhereItLeads)
{
    const QString D = shared->source;
    const struct
    {
        const char *name;
        // The links, each by its path in R and what it names ("/…": a place in R), and the folders
        // that hold a file of the user's.
        QList<std::pair<QString, QString>> links;
        QStringList folders;
        QString target; // relative to R
        QStringList includes;
        RestoreOverwriteBehavior policy;
        // Where each restored file (by its path in D) lands, relative to R.
        QHash<QString, QString> landing;
    } cases[] = {
        {"the target is a link",
         {{"Documents", "elsewhere/Docs"}}, {"elsewhere/Docs"}, "Documents", {D}, RestoreOverwriteBehavior::skipExisting,
         landingIn("elsewhere/Docs" + D, {"a.txt", "sub/b.txt", "sub/deeper/c.txt"})},
        {"the target is a link to a link, the whole snapshot",
         {{"Documents", "hop"}, {"hop", "elsewhere/Docs"}}, {"elsewhere/Docs"}, "Documents", {},
         RestoreOverwriteBehavior::overwriteAlways, landingIn("elsewhere/Docs" + D, {"a.txt", "sub/b.txt", "sub/deeper/c.txt"})},
        {"a new folder below a linked target",
         {{"Documents", "elsewhere/Docs"}}, {"elsewhere/Docs"}, "Documents/new/Halvet-Restore-x", {D + "/sub"},
         RestoreOverwriteBehavior::overwriteAlways,
         landingIn("elsewhere/Docs/new/Halvet-Restore-x" + D, {"sub/b.txt", "sub/deeper/c.txt"})},
        {"the target is a link that leads nowhere yet",
         {{"Documents", "later/Docs"}}, {}, "Documents", {D + "/a.txt"}, RestoreOverwriteBehavior::skipExisting,
         landingIn("later/Docs" + D, {"a.txt"})},
        {"to the original place: the folder is a link",
         {{D.mid(1), "/elsewhere/Docs"}}, {"elsewhere/Docs"}, "", {D}, RestoreOverwriteBehavior::skipExisting,
         landingIn("elsewhere/Docs", {"a.txt", "sub/b.txt", "sub/deeper/c.txt"})},
        {"to the original place: the folder is a link to a link, a folder of it restored",
         {{D.mid(1), "/hop"}, {"hop", "elsewhere/Docs"}}, {"elsewhere/Docs"}, "", {D + "/sub"},
         RestoreOverwriteBehavior::overwriteIfNewer, landingIn("elsewhere/Docs", {"sub/b.txt", "sub/deeper/c.txt"})},
        {"to the original place: a folder above it is a link, items of two folders",
         {{QFileInfo(D).path().mid(1), "/moved/home"}}, {"moved/home"}, "", {D + "/a.txt", D + "/sub/deeper"},
         RestoreOverwriteBehavior::skipExisting, landingIn("moved/home/Documents", {"a.txt", "sub/deeper/c.txt"})},
        {"to the original place: a folder inside it is a link, the whole snapshot",
         {{D.mid(1) + "/sub", "/elsewhere/Sub"}}, {D.mid(1), "elsewhere/Sub"}, "", {},
         RestoreOverwriteBehavior::skipExisting,
         {{"a.txt", D.mid(1) + "/a.txt"}, {"sub/b.txt", "elsewhere/Sub/b.txt"}, {"sub/deeper/c.txt", "elsewhere/Sub/deeper/c.txt"}}},
        {"to the original place: a link inside the folder a link leads to",
         {{D.mid(1), "/elsewhere/Docs"}, {"elsewhere/Docs/sub", "../../third/Sub"}}, {"elsewhere/Docs", "third/Sub"}, "", {D},
         RestoreOverwriteBehavior::overwriteAlways,
         {{"a.txt", "elsewhere/Docs/a.txt"}, {"sub/b.txt", "third/Sub/b.txt"}, {"sub/deeper/c.txt", "third/Sub/deeper/c.txt"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir rootFolder;
        const QString R = rootFolder.path();
        for (const QString &folder : c.folders)
            ResticTestRepository::writeFile(R + QLatin1Char('/') + folder + QStringLiteral("/mine.txt"), "the user's own");
        for (const auto &[link, target] : c.links)
            makeLink(R + QLatin1Char('/') + link, target.startsWith(QLatin1Char('/')) ? R + target : target);
        const QMap<QString, QString> before = DiskEntries::below(R);

        const QList<RestoreProgressEvent> events =
            restore(c.includes, c.target.isEmpty() ? R : R + QLatin1Char('/') + c.target, c.policy);

        ASSERT_FALSE(events.isEmpty());
        EXPECT_TRUE(events.last().is<RestoreProgressEvent::Summary>());
        EXPECT_EQ(std::count_if(events.cbegin(), events.cend(),
                                [](const RestoreProgressEvent &event) { return event.is<RestoreProgressEvent::Summary>(); }),
                  1);
        const QMap<QString, QString> after = DiskEntries::below(R);
        for (auto landing = c.landing.cbegin(); landing != c.landing.cend(); ++landing) {
            EXPECT_EQ(after.value(landing.value()).toStdString(), "file: " + documentFiles().value(landing.key()).toStdString())
                << landing.value().toStdString();
        }
        // Only new entries, each in a folder a file landed in or above one: no link replaced,
        // nothing of the user's changed, nothing restored beside the links.
        for (const QString &change : DiskEntries::changes(before, after)) {
            const QString path = change.left(change.indexOf(QStringLiteral(": ")));
            const bool onTheWay = std::any_of(c.landing.cbegin(), c.landing.cend(), [&path](const QString &landing) {
                return landing == path || landing.startsWith(path + QLatin1Char('/'));
            });
            EXPECT_TRUE(onTheWay) << change.toStdString();
        }
    }
}

// A link that does not lead to a folder, or leads into the location's own repository, ends the
// restore with an error before anything is written; the link stays.
TEST_F(RestoreThroughLinksTest, ALinkThatCannotTakeTheFolderStopsTheRestoreAndStays)
{
    const QString D = shared->source;
    const QString repository = shared->repository.repositoryPath();
    const struct
    {
        const char *name;
        std::function<QString(const QString &root)> linkTarget;
        QString message; // in the error's text
    } cases[] = {
        {"a link to a file", [](const QString &root) { return root + QStringLiteral("/file.txt"); },
         QStringLiteral("Cannot restore \"%1\": the link \"%2\" leads to no folder.")},
        {"a link into the location's repository", [&](const QString &) { return repository + QStringLiteral("/data"); },
         QStringLiteral("Cannot restore \"%1\": the link \"%2\" leads into this location's repository.")},
        {"a loop of links", [](const QString &root) { return root + QStringLiteral("/loop"); }, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir rootFolder;
        const QString R = rootFolder.path();
        ResticTestRepository::writeFile(R + QStringLiteral("/file.txt"), "the user's own");
        makeLink(R + QStringLiteral("/loop"), QStringLiteral("loop"));
        makeLink(placeIn(R, D), c.linkTarget(R));
        const QMap<QString, QString> before = DiskEntries::below(R);
        const QMap<QString, QString> repositoryBefore = DiskEntries::below(repository);

        bool failed = false;
        try {
            restore({D}, R, RestoreOverwriteBehavior::overwriteAlways);
        } catch (const RestoreIncompleteError &error) {
            failed = true;
            EXPECT_EQ(error.description(), c.message.arg(D, placeIn(R, D)));
        } catch (const std::exception &error) {
            failed = true;
            EXPECT_TRUE(c.message.isEmpty()) << error.what();
            EXPECT_TRUE(QString::fromLocal8Bit(error.what()).contains(QStringLiteral("symbolic links"))) << error.what();
        }
        EXPECT_TRUE(failed);
        EXPECT_EQ(DiskEntries::changes(before, DiskEntries::below(R)).join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_EQ(DiskEntries::changes(repositoryBefore, DiskEntries::below(repository)).join(QLatin1Char('\n')).toStdString(), "");
    }
}

// Where the snapshot holds a file and the disk a link to a file (a dotfile that a dotfiles
// repository links in), every restore to the original place keeps the link and writes the file's
// contents where it leads, by the overwrite mode: the whole snapshot, a folder, the file alone; a
// link to a link; a link in a folder reached through a link; a link to a file not made yet.
// Nothing else of the user's changes. "D" is the snapshot's folder, "R" the root folder.
TEST_F(RestoreThroughLinksTest, ALinkWhereTheSnapshotHoldsAFileStaysAndTheFileGoesWhereItLeads)
{
    const QString D = shared->source;
    const QString a = D.mid(1) + QStringLiteral("/a.txt");
    const struct
    {
        const char *name;
        QList<std::pair<QString, QString>> links; // by path in R, "/…": a place in R
        QStringList includes;
        RestoreOverwriteBehavior policy;
        QString receiver;   // the file in R that the link leads to
        QByteArray content; // what it holds after the restore
    } cases[] = {
        {"the whole snapshot", {{a, "/dotfiles/a.txt"}}, {}, RestoreOverwriteBehavior::overwriteAlways, "dotfiles/a.txt", "a\n"},
        {"its folder, the user's copy older", {{a, "/dotfiles/a.txt"}}, {D}, RestoreOverwriteBehavior::overwriteIfNewer,
         "dotfiles/a.txt", "a\n"},
        {"the file alone, existing files kept", {{a, "/dotfiles/a.txt"}}, {D + "/a.txt"}, RestoreOverwriteBehavior::skipExisting,
         "dotfiles/a.txt", "the user's own"},
        {"a link to a link", {{a, "/hop"}, {"hop", "dotfiles/a.txt"}}, {D}, RestoreOverwriteBehavior::overwriteAlways,
         "dotfiles/a.txt", "a\n"},
        {"a link in a folder reached through a link",
         {{D.mid(1), "/elsewhere/Docs"}, {"elsewhere/Docs/a.txt", "/dotfiles/a.txt"}}, {D},
         RestoreOverwriteBehavior::overwriteAlways, "dotfiles/a.txt", "a\n"},
        {"a link to a file not made yet", {{a, "/dotfiles/later.txt"}}, {D}, RestoreOverwriteBehavior::skipExisting,
         "dotfiles/later.txt", "a\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir rootFolder;
        const QString R = QFileInfo(rootFolder.path()).canonicalFilePath();
        ResticTestRepository::writeFile(R + QStringLiteral("/dotfiles/a.txt"), "the user's own",
                                        QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
        QDir().mkpath(R + QStringLiteral("/elsewhere/Docs"));
        for (const auto &[link, target] : c.links)
            makeLink(R + QLatin1Char('/') + link, target.startsWith(QLatin1Char('/')) ? R + target : target);
        const QMap<QString, QString> before = DiskEntries::below(R);

        const QList<RestoreProgressEvent> events = restore(c.includes, R, c.policy);

        ASSERT_FALSE(events.isEmpty());
        EXPECT_TRUE(events.last().is<RestoreProgressEvent::Summary>());
        const QMap<QString, QString> after = DiskEntries::below(R);
        EXPECT_EQ(after.value(c.receiver).toStdString(), "file: " + c.content.toStdString());
        for (const auto &[link, target] : c.links) {
            EXPECT_EQ(after.value(link), before.value(link)) << link.toStdString();
        }
        // Besides the file the link leads to, only the snapshot's other files and their folders
        // are new; no link is replaced.
        for (const QString &change : DiskEntries::changes(before, after)) {
            EXPECT_FALSE(change.startsWith(QStringLiteral("gone: "))) << change.toStdString();
            if (change.startsWith(QStringLiteral("changed: "))) {
                EXPECT_TRUE(change.startsWith(QStringLiteral("changed: ") + c.receiver + QStringLiteral(": "))) << change.toStdString();
            }
            EXPECT_FALSE(change.contains(QStringLiteral(".halvet-restore"))) << change.toStdString();
        }
    }
}

// A link where the snapshot holds a file that the restore cannot write through safely (to a
// folder, into the location's repository, round in a loop, into a folder that does not exist) is
// left alone: the restore names the file, restores the rest, and ends failed naming it.
TEST_F(RestoreThroughLinksTest, AFileWhoseLinkCannotTakeItIsLeftAloneAndNamed)
{
    const QString D = shared->source;
    const QString repository = shared->repository.repositoryPath();
    const struct
    {
        const char *name;
        std::function<QString(const QString &root)> linkTarget;
        QString why;
    } cases[] = {
        {"a link to a folder", [](const QString &root) { return root + QStringLiteral("/dotfiles"); },
         QStringLiteral("leads to no file")},
        {"a link into the location's repository", [&](const QString &) { return repository + QStringLiteral("/config"); },
         QStringLiteral("leads into this location's repository")},
        {"a loop of links", [](const QString &root) { return root + QStringLiteral("/loop"); },
         QStringLiteral("leads round in a loop of symbolic links")},
        {"a link into a missing folder", [](const QString &root) { return root + QStringLiteral("/missing/a.txt"); },
         QStringLiteral("leads into a folder that does not exist")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir rootFolder;
        const QString R = QFileInfo(rootFolder.path()).canonicalFilePath();
        ResticTestRepository::writeFile(R + QStringLiteral("/dotfiles/mine.txt"), "the user's own");
        makeLink(R + QStringLiteral("/loop"), QStringLiteral("loop"));
        const QString link = placeIn(R, D) + QStringLiteral("/a.txt");
        makeLink(link, c.linkTarget(R));
        const QMap<QString, QString> repositoryBefore = DiskEntries::below(repository);
        const QMap<QString, QString> before = DiskEntries::below(R);

        auto stream = m_engine.restore(shared->connection, shared->snapshotID, {D}, R, RestoreOverwriteBehavior::overwriteAlways);
        QList<RestoreProgressEvent> events;
        std::optional<QString> failure;
        try {
            while (auto event = stream.next(m_bound.token()))
                events.append(*event);
        } catch (const RestoreIncompleteError &error) {
            failure = error.description();
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, QStringLiteral("Left alone 1 item (%1/a.txt): a link stands where each belongs, and the "
                                           "restore cannot write where it leads.")
                                .arg(D));
        QStringList named;
        for (const RestoreProgressEvent &event : events) {
            if (const auto *error = event.as<RestoreProgressEvent::Error>())
                named.append(error->event.item.value_or(QString()) + QStringLiteral(": ")
                             + error->event.error.value_or(ResticStreamErrorEvent::ErrorDetail{}).message.value_or(QString()));
        }
        EXPECT_EQ(named, QStringList{D + QStringLiteral("/a.txt: left alone: the link \"") + link + QStringLiteral("\" ") + c.why});
        const QMap<QString, QString> after = DiskEntries::below(R);
        EXPECT_EQ(after.value(link.mid(R.size() + 1)), before.value(link.mid(R.size() + 1)));
        EXPECT_EQ(after.value(D.mid(1) + QStringLiteral("/sub/b.txt")), QStringLiteral("file: b\n"));
        EXPECT_EQ(after.value(QStringLiteral("dotfiles/mine.txt")), QStringLiteral("file: the user's own"));
        EXPECT_EQ(DiskEntries::changes(repositoryBefore, DiskEntries::below(repository)).join(QLatin1Char('\n')).toStdString(), "");
    }
}

// An item restic cannot write (an immutable file) keeps no later piece of the restore from its
// run: the linked folder and the file behind a link are restored too, a leftover staging folder
// beside that file goes, and the failure names the item. The restore onto the existing tree says
// it has begun before it looks for links.
TEST_F(RestoreThroughLinksTest, AnItemThatCannotBeWrittenKeepsNoOtherPieceFromRunning)
{
    const auto [S, snapshot] = snapshotOf(QStringLiteral("pieces/src"), {{QStringLiteral("a.txt"), "a\n"},
                                                                        {QStringLiteral("locked.txt"), "locked\n"},
                                                                        {QStringLiteral("L/c.txt"), "c\n"},
                                                                        {QStringLiteral("dot.txt"), "dot\n"}});
    QTemporaryDir rootFolder;
    const QString R = QFileInfo(rootFolder.path()).canonicalFilePath();
    const QString place = R + S;
    ResticTestRepository::writeFile(place + QStringLiteral("/a.txt"), "the user's own");
    ResticTestRepository::writeFile(place + QStringLiteral("/locked.txt"), "the user's own, immutable");
    QDir().mkpath(R + QStringLiteral("/elsewhere/L"));
    makeLink(place + QStringLiteral("/L"), R + QStringLiteral("/elsewhere/L"));
    ResticTestRepository::writeFile(R + QStringLiteral("/dotfiles/dot.txt"), "the user's own");
    makeLink(place + QStringLiteral("/dot.txt"), R + QStringLiteral("/dotfiles/dot.txt"));
    ASSERT_TRUE(QDir().mkdir(R + QStringLiteral("/dotfiles/.halvet-restore-left")));
    ResticTestRepository::writeFile(R + QStringLiteral("/dotfiles/.halvet-restore-left/dot.txt"), "a killed restore's");
    const QByteArray locked = QFile::encodeName(place + QStringLiteral("/locked.txt"));
    if (std::system(("chattr +i '" + locked + "' 2>/dev/null").constData()) != 0)
        GTEST_SKIP() << "chattr +i does not work here (not root, or not ext4)";
    const auto unlock = qScopeGuard([&locked] { (void)std::system(("chattr -i '" + locked + "'").constData()); });

    std::optional<QString> failure;
    const QList<RestoreProgressEvent> events = restoreOf(snapshot, R, RestoreOverwriteBehavior::overwriteAlways, failure);

    ASSERT_FALSE(events.isEmpty());
    ASSERT_TRUE(events.first().is<RestoreProgressEvent::Status>());
    EXPECT_EQ(events.first().as<RestoreProgressEvent::Status>()->event.percentDone, 0.0);
    EXPECT_EQ(failure, QStringLiteral("Could not restore 1 item (%1/locked.txt).").arg(S));
    // restic may report the item more than once (its contents, its metadata).
    ASSERT_FALSE(namedItems(events).isEmpty());
    for (const QString &named : namedItems(events)) {
        EXPECT_TRUE(named.startsWith(S + QStringLiteral("/locked.txt: "))) << named.toStdString();
    }
    const QMap<QString, QString> after = DiskEntries::below(R);
    const QString P = S.mid(1);
    EXPECT_EQ(after.value(P + QStringLiteral("/a.txt")), QStringLiteral("file: a\n"));
    EXPECT_EQ(after.value(P + QStringLiteral("/locked.txt")), QStringLiteral("file: the user's own, immutable"));
    EXPECT_EQ(after.value(QStringLiteral("elsewhere/L/c.txt")), QStringLiteral("file: c\n"));
    EXPECT_EQ(after.value(QStringLiteral("dotfiles/dot.txt")), QStringLiteral("file: dot\n"));
    EXPECT_EQ(after.value(P + QStringLiteral("/L")), QStringLiteral("link -> ") + R + QStringLiteral("/elsewhere/L"));
    EXPECT_EQ(after.value(P + QStringLiteral("/dot.txt")), QStringLiteral("link -> ") + R + QStringLiteral("/dotfiles/dot.txt"));
    EXPECT_FALSE(QFileInfo::exists(R + QStringLiteral("/dotfiles/.halvet-restore-left")));
}

// Two snapshot paths that now meet at one place: a dotfile linked to the file of the snapshot's
// dotfiles folder, a folder linked to another folder of the snapshot, a folder linked to the one
// above it. Each snapshot path lands once, in its own place; the links stay and are named as left
// alone, except under Skip Existing, where a link left alone is one more item skipped.
TEST_F(RestoreThroughLinksTest, TwoSnapshotPathsThatMeetAtOnePlaceLandOnce)
{
    const auto [S, snapshot] = snapshotOf(QStringLiteral("meeting/home"), {{QStringLiteral(".bashrc"), "old bashrc\n"},
                                                                          {QStringLiteral("dotfiles/bashrc"), "dotfiles bashrc\n"},
                                                                          {QStringLiteral("L/c.txt"), "L's c\n"},
                                                                          {QStringLiteral("other/c.txt"), "other's c\n"},
                                                                          {QStringLiteral("up/u.txt"), "u\n"}});
    const QString P = S.mid(1);
    for (const RestoreOverwriteBehavior policy : {RestoreOverwriteBehavior::overwriteAlways, RestoreOverwriteBehavior::skipExisting}) {
        SCOPED_TRACE(rawValue(policy).toStdString());
        QTemporaryDir rootFolder;
        const QString R = QFileInfo(rootFolder.path()).canonicalFilePath();
        const QString place = R + S;
        ResticTestRepository::writeFile(place + QStringLiteral("/dotfiles/bashrc"), "the user's bashrc");
        ResticTestRepository::writeFile(place + QStringLiteral("/other/c.txt"), "the user's c");
        makeLink(place + QStringLiteral("/.bashrc"), QStringLiteral("dotfiles/bashrc"));
        makeLink(place + QStringLiteral("/L"), QStringLiteral("other"));
        makeLink(place + QStringLiteral("/up"), QStringLiteral("."));
        const QMap<QString, QString> before = DiskEntries::below(R);

        std::optional<QString> failure;
        const QList<RestoreProgressEvent> events = restoreOf(snapshot, R, policy, failure);

        ASSERT_FALSE(events.isEmpty());
        const QMap<QString, QString> after = DiskEntries::below(R);
        for (const QString &link : {QStringLiteral("/.bashrc"), QStringLiteral("/L"), QStringLiteral("/up")}) {
            EXPECT_EQ(after.value(P + link), before.value(P + link)) << link.toStdString();
        }
        EXPECT_FALSE(after.contains(P + QStringLiteral("/u.txt")));
        if (policy == RestoreOverwriteBehavior::skipExisting) {
            EXPECT_EQ(failure, std::nullopt);
            EXPECT_TRUE(events.last().is<RestoreProgressEvent::Summary>());
            EXPECT_EQ(namedItems(events), QStringList());
            EXPECT_EQ(after.value(P + QStringLiteral("/dotfiles/bashrc")), QStringLiteral("file: the user's bashrc"));
            continue;
        }
        EXPECT_EQ(after.value(P + QStringLiteral("/dotfiles/bashrc")), QStringLiteral("file: dotfiles bashrc\n"));
        EXPECT_EQ(after.value(P + QStringLiteral("/other/c.txt")), QStringLiteral("file: other's c\n"));
        EXPECT_EQ(failure, QStringLiteral("Left alone 3 items (%1/.bashrc, %1/L, %1/up): a link stands where each "
                                          "belongs, and the restore cannot write where it leads.")
                               .arg(S));
        const QString also = QStringLiteral("\", which the same restore also writes");
        EXPECT_EQ(namedItems(events),
                  (QStringList{S + "/.bashrc: left alone: the link \"" + place + "/.bashrc\" leads to \"" + place + "/dotfiles/bashrc" + also,
                               S + "/L: left alone: the link \"" + place + "/L\" leads to \"" + place + "/other" + also,
                               S + "/up: left alone: the link \"" + place + "/up\" leads to \"" + place + also}));
    }
}

// The refusals of a link that cannot take what the snapshot holds there, under Skip Existing: a
// folder linked to a file, a file linked to a folder. Each is an item skipped, not a failure.
TEST_F(RestoreThroughLinksTest, UnderSkipExistingALinkLeftAloneIsASkippedItem)
{
    const QString D = shared->source;
    QTemporaryDir rootFolder;
    const QString R = QFileInfo(rootFolder.path()).canonicalFilePath();
    ResticTestRepository::writeFile(R + QStringLiteral("/file.txt"), "the user's own");
    QDir().mkpath(R + QStringLiteral("/folder"));
    makeLink(placeIn(R, D) + QStringLiteral("/a.txt"), R + QStringLiteral("/folder"));
    makeLink(placeIn(R, D) + QStringLiteral("/sub"), R + QStringLiteral("/file.txt"));
    const QMap<QString, QString> before = DiskEntries::below(R);

    std::optional<QString> failure;
    const QList<RestoreProgressEvent> events = restoreOf(shared->snapshotID, R, RestoreOverwriteBehavior::skipExisting, failure);

    EXPECT_EQ(failure, std::nullopt);
    ASSERT_FALSE(events.isEmpty());
    ASSERT_TRUE(events.last().is<RestoreProgressEvent::Summary>());
    EXPECT_EQ(events.last().as<RestoreProgressEvent::Summary>()->event.filesSkipped, 2);
    EXPECT_EQ(namedItems(events), QStringList());
    EXPECT_EQ(DiskEntries::changes(before, DiskEntries::below(R)), QStringList());
}

// A link whose name is not valid UTF-8, where the snapshot holds a folder: restic's listing names it
// by other characters, so the restore keeps the link and names it, or skips it under Skip Existing.
// One where the snapshot holds nothing is kept and not named.
TEST_F(RestoreThroughLinksTest, ALinkWhoseNameIsNotUTF8StaysAndIsNamed)
{
    const QString source = QDir(shared->repository.workFolder()).filePath(QStringLiteral("bytes/src"));
    const QByteArray odd = QFile::encodeName(source) + "/odd\xff";
    ASSERT_TRUE(QDir().mkpath(source));
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    ResticTestRepository::writeFile(source + QStringLiteral("/plain.txt"), "plain\n");
    ASSERT_EQ(::close(::open((odd + "/in.txt").constData(), O_CREAT | O_WRONLY, 0644)), 0);
    const QString snapshot = ResticTestRepository(shared->repository.repositoryPath(), shared->repository.password(),
                                                  shared->repository.cacheDirectory())
                                 .backup({source});
    for (const RestoreOverwriteBehavior policy : {RestoreOverwriteBehavior::overwriteAlways, RestoreOverwriteBehavior::skipExisting}) {
        SCOPED_TRACE(rawValue(policy).toStdString());
        QTemporaryDir rootFolder;
        const QString R = QFileInfo(rootFolder.path()).canonicalFilePath();
        ResticTestRepository::writeFile(R + QStringLiteral("/elsewhere/mine.txt"), "the user's own");
        ResticTestRepository::writeFile(R + source + QStringLiteral("/plain.txt"), "the user's plain");
        const QByteArray link = QFile::encodeName(R) + odd;
        ASSERT_EQ(::symlink(QFile::encodeName(R + QStringLiteral("/elsewhere")).constData(), link.constData()), 0);
        // One the snapshot lacks stays too, and is nothing to name.
        const QByteArray unknown = QFile::encodeName(R + source) + "/unknown\xfe";
        ASSERT_EQ(::symlink(QFile::encodeName(R + QStringLiteral("/elsewhere")).constData(), unknown.constData()), 0);

        std::optional<QString> failure;
        const QList<RestoreProgressEvent> events = restoreOf(snapshot, R, policy, failure);

        for (const QByteArray &kept : {link, unknown}) {
            struct stat status {};
            ASSERT_EQ(::lstat(kept.constData(), &status), 0);
            EXPECT_TRUE(S_ISLNK(status.st_mode));
        }
        EXPECT_EQ(DiskEntries::below(R + QStringLiteral("/elsewhere")).keys(), QStringList{QStringLiteral("mine.txt")});
        const QString item = QFile::decodeName(QFile::encodeName(source) + "/odd\xff");
        if (policy == RestoreOverwriteBehavior::skipExisting) {
            EXPECT_EQ(failure, std::nullopt);
            EXPECT_EQ(namedItems(events), QStringList());
            continue;
        }
        EXPECT_EQ(ResticTestRepository::readFile(R + source + QStringLiteral("/plain.txt")), "plain\n");
        EXPECT_EQ(failure, QStringLiteral("Left alone 1 item (%1): a link stands where each belongs, and the restore "
                                          "cannot write where it leads.")
                               .arg(item));
        EXPECT_EQ(namedItems(events), QStringList{item + QStringLiteral(": left alone: the link \"") + R + item
                                                  + QStringLiteral("\" has a name that is not valid UTF-8, which the restore cannot check")});
    }
}

} // namespace
} // namespace halvet
