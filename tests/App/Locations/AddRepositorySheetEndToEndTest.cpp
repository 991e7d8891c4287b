// The add-location sheet over the real view model, coordinator and restic: local folders, the
// test S3 server and the test SFTP server.
#include "Views/Locations/AddRepositorySheetState.h"
#include "Views/Locations/EditLocationSheetState.h"

#include "Support/Views/PartsOf.h"
#include "Support/ViewModels/ResticWorkbenchTest.h"

#include "Support/AmazonHostsRoute.h"
#include "Support/EngineTimeBound.h"
#include "Support/FailingHttpsServer.h"
#include "Support/ResticTestRepository.h"
#include "Support/S3TestServer.h"
#include "Support/ScopedEnvironment.h"
#include "Support/SftpTestServer.h"
#include "Support/TestServerProcess.h"
#include "Support/MissingTestTool.h"

#include "Engine/ResticEngineError.h"
#include "Security/MasterKeyGenerator.h"
#include "Storage/SSHKnownHostsFile.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <functional>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using Mode = AddRepositorySheetState::Mode;
using test::waitUntil;

using test::kResticLimit;

// Drives the sheet's state object without its view. A typical test calls open(), fills form() and
// key(), then calls test() or submit(), which wait for the asynchronous work, and finally compares
// the sheet with what the workspace, the credentials and the navigation hold. The view model,
// harness and environment come from the base fixture.
class AddRepositorySheetEndToEndTest : public test::ResticWorkbenchTest
{
protected:
    std::unique_ptr<AddRepositorySheetState> open(std::optional<PlanDraft> returnDraft = std::nullopt)
    {
        // The sheet is also put into the navigation, as the tests check whether a submit closes it
        // or replaces it with the plan editor. The same draft goes to the navigation and to the
        // state.
        viewModel->navigation().showSheet(ActiveSheet::addLocation(returnDraft));
        return std::make_unique<AddRepositorySheetState>(
            test::partsOf<AddRepositorySheetState>(*viewModel), returnDraft);
    }

    // Returns once the test has ended, whatever its verdict, so callers check the message
    // themselves. A failed ASSERT in here leaves this helper alone; the calling test goes on.
    static void test(AddRepositorySheetState &sheet)
    {
        sheet.startConnectionTest();
        ASSERT_TRUE(waitUntil([&] { return !sheet.isTesting(); }, kResticLimit));
    }

    static void submit(AddRepositorySheetState &sheet)
    {
        // Confirms the key on the caller's behalf. A test about the confirmation itself has to
        // call sheet.submit() directly.
        sheet.key()->setConfirmed(true);
        ASSERT_TRUE(sheet.submitEnabled());
        sheet.submit();
        // The button must be off as soon as submit() returns, before the work is done, so that a
        // second click cannot start a second submission.
        EXPECT_FALSE(sheet.submitEnabled());
        ASSERT_TRUE(waitUntil([&] { return !sheet.isSubmitting(); }, kResticLimit));
    }

    std::optional<RepositoryProfile> storedLocation(const QString &name)
    {
        // Looks in the workspace by exact name and gives the first match, or nothing. A test that
        // expects a failed save relies on the empty result.
        for (const RepositoryProfile &location : harness->workspace().repositories) {
            if (location.name == name)
                return location;
        }
        return std::nullopt;
    }

    bool logged(const QString &message) const
    {
        for (const ActivityLogEntry &entry : viewModel->activity().activityLog()) {
            if (entry.message() == message)
                return true;
        }
        return false;
    }

    // A repository made at `path` with `key` whose record is gone again, as on another computer.
    void makeExistingRepository(const QString &path, const QString &key)
    {
        // The bound's token limits the engine call, so a restic that hangs ends the call and not
        // the whole run.
        test::EngineTimeBound bound(kResticLimit);
        const RepositoryProfile made = harness->coordinator().createStorageLocation(
            QStringLiteral("Elsewhere"), RepositoryBackend::local(path), RepositorySecrets{key, {}, {}, {}, {}},
            bound.token());
        // Deleting by ID drops the application's record. The repository's files must survive it,
        // as the callers go on to import from the same path.
        harness->coordinator().deleteRepository(made.id);
    }

};

TEST_F(AddRepositorySheetEndToEndTest, InitializesALocalFolderSelectsItAndOffersTheRecoveryKit)
{
    const auto sheet = open();
    sheet->pickPreset(QStringLiteral("local"));
    // The spaces around the name are there on purpose: the location is looked up below as "Drive",
    // so the save has to trim them.
    sheet->form()->setDisplayName(QStringLiteral(" Drive "));
    sheet->form()->setLocalPath(harness->makeFolder(QStringLiteral("drive")));
    test(*sheet);
    EXPECT_TRUE(sheet->testSuccess());
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Reachable & ready to initialize"));
    // In this mode the sheet makes the key itself. It is read before the submit so that the stored
    // password and fingerprint can be compared with what the user was shown.
    const QString key = sheet->key()->masterKey();
    submit(*sheet);

    EXPECT_FALSE(sheet->sheetError()) << sheet->sheetErrorText().toStdString();
    const std::optional<RepositoryProfile> stored = storedLocation(QStringLiteral("Drive"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(harness->credentials().loadSecrets(stored->credentialID).repositoryPassword, key);
    EXPECT_EQ(stored->keyFingerprint, MasterKeyGenerator::keyFingerprint(key));
    EXPECT_EQ(viewModel->navigation().sidebarSelection(), SidebarSelection::location(stored->id));
    EXPECT_FALSE(viewModel->navigation().activeSheet());
    // One request for a save panel means that the recovery kit was offered, and offered once.
    EXPECT_EQ(environment.filePanels->saveRequests().size(), 1);
    EXPECT_TRUE(logged(QStringLiteral("Initialized storage location 'Drive'.")));

    // A second attempt at the same folder finds the repository the generated key opens.
    const auto again = open();
    again->pickPreset(QStringLiteral("local"));
    // The path is taken from the stored record, so this also shows that the saved backend points
    // at the folder where the repository was made.
    again->form()->setLocalPath(std::get<RepositoryBackend::Local>(stored->backend.payload()).path);
    // The new sheet would otherwise test with a key of its own. With the first key the repository
    // opens, and its snapshots can be counted in the message.
    again->key()->setMasterKey(key);
    test(*again);
    // For a sheet that is to create a repository, finding one is a failure even though the key
    // fits.
    EXPECT_FALSE(again->testSuccess());
    EXPECT_EQ(again->testStatusMessageText(), QStringLiteral("Existing repo found (0 snapshots); switch to Import or change prefix"));
}

TEST_F(AddRepositorySheetEndToEndTest, FromThePlanEditorTheDraftComesBackWithTheLocationAppendedOnce)
{
    const QUuid earlier = QUuid::createUuid();
    PlanDraft draft(std::nullopt, earlier, QStringLiteral("Laptop"));
    draft.sources = {QStringLiteral("~/src")};
    // The draft starts with one destination, so the check further down can tell appending from
    // replacing.
    ASSERT_EQ(draft.destinationIDs, QList<QUuid>{earlier});
    const auto sheet = open(draft);
    sheet->pickPreset(QStringLiteral("local"));
    sheet->form()->setLocalPath(harness->makeFolder(QStringLiteral("drive")));
    // No display name was entered, which is why the location is looked up below under the preset's
    // own title.
    submit(*sheet);

    const std::optional<RepositoryProfile> stored = storedLocation(QStringLiteral("External Drive / Local Folder"));
    ASSERT_TRUE(stored);
    ASSERT_TRUE(viewModel->navigation().activeSheet());
    // After the save the plan editor takes the place of this sheet, where a sheet opened without a
    // draft just closes.
    ASSERT_EQ(viewModel->navigation().activeSheet()->kind(), ActiveSheet::Kind::planEditor);
    const PlanDraft returned = *viewModel->navigation().activeSheet()->draft();
    // The order matters: the earlier destination stays first and the new one follows it, once. The
    // editor opens on its destinations tab, and the draft's other fields come back unchanged.
    EXPECT_EQ(returned.destinationIDs, (QList<QUuid>{earlier, stored->id}));
    EXPECT_EQ(returned.activeTab, PlanEditorTab::destinations);
    EXPECT_EQ(returned.id, draft.id);
    EXPECT_EQ(returned.sources, draft.sources);
    EXPECT_EQ(returned.name, draft.name);
    // No save panel opens on this path, unlike after a save that began without a draft.
    EXPECT_EQ(environment.filePanels->saveRequests().size(), 0);
}

TEST_F(AddRepositorySheetEndToEndTest, ImportsAnExistingRepositoryAfterAWrongPassphrase)
{
    const QString path = harness->makeFolder(QStringLiteral("existing"));
    const QString key = QStringLiteral("existing repository key 1");
    makeExistingRepository(path, key);

    const auto sheet = open();
    sheet->setMode(Mode::importExisting);
    sheet->pickPreset(QStringLiteral("local"));
    sheet->form()->setDisplayName(QStringLiteral("Archive"));
    sheet->form()->setLocalPath(path);
    // No passphrase has been entered yet. The test can still tell that a repository is there, and
    // it counts as a success that asks for the passphrase.
    test(*sheet);
    EXPECT_TRUE(sheet->testSuccess());
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Repo detected; enter passphrase below"));
    sheet->key()->setImportPassphrase(QStringLiteral("not the key"));
    test(*sheet);
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("Storage reachable, but repository passphrase is incorrect"));

    // The submit is allowed although the test has just failed: a verdict does not lock the button.
    // The save then meets the wrong passphrase itself.
    submit(*sheet);
    EXPECT_EQ(sheet->sheetErrorText(), ResticEngineError::wrongPassword().description());
    // The failure belongs to the sheet. It must not appear a second time as the application's
    // general error, and the sheet stays open with its button enabled for another try.
    EXPECT_FALSE(viewModel->activity().activeErrorMessage());
    EXPECT_TRUE(sheet->submitEnabled());
    // A refused import leaves no record behind.
    EXPECT_FALSE(storedLocation(QStringLiteral("Archive")));
    EXPECT_TRUE(viewModel->navigation().activeSheet());

    sheet->key()->setImportPassphrase(key);
    test(*sheet);
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Verified (0 snapshots)"));
    submit(*sheet);
    EXPECT_FALSE(sheet->sheetError()) << sheet->sheetErrorText().toStdString();
    const std::optional<RepositoryProfile> stored = storedLocation(QStringLiteral("Archive"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(harness->credentials().loadSecrets(stored->credentialID).repositoryPassword, key);
    EXPECT_EQ(viewModel->navigation().sidebarSelection(), SidebarSelection::location(stored->id));
    // An import asks for no save panel: the recovery kit is offered for a newly made repository.
    EXPECT_EQ(environment.filePanels->saveRequests().size(), 0);
    EXPECT_TRUE(logged(QStringLiteral("Imported storage location 'Archive' (0 snapshots).")));

    // The same repository imported again, in either language, under the name the first import
    // took or another: no failure, but a notice that the location has it, selected; none is
    // added, and the primary button closes the sheet.
    struct Case
    {
        AppLanguage language;
        QString name;
        QString message;
    };
    const Case cases[] = {
        {AppLanguage::en, QStringLiteral("Archive"),
         QStringLiteral("Storage location 'Archive' already connects to this repository: it is in the list and "
                        "selected, and nothing was imported.")},
        {AppLanguage::zhHans, QStringLiteral("旧仓库"),
         QStringLiteral("存储位置「Archive」已连接此仓库，无需重复导入；已在列表中为您选中它。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        viewModel->settings().setAppLanguage(c.language);
        // Moves the selection to a plan with a random ID first. Otherwise the location would still
        // be selected from the import above, and the check of the selection below would prove
        // nothing.
        viewModel->navigation().selectSidebar(SidebarSelection::plan(QUuid::createUuid()));
        const auto again = open();
        again->setMode(Mode::importExisting);
        again->pickPreset(QStringLiteral("local"));
        again->form()->setDisplayName(c.name);
        // The trailing slash makes the path differ as text while it names the same folder, so the
        // match cannot be a plain comparison of what was typed.
        again->form()->setLocalPath(path + QStringLiteral("/"));
        again->key()->setImportPassphrase(key);
        test(*again);
        submit(*again);
        // The notice names the stored location. In the second case "旧仓库" is typed, and the message
        // still says "Archive".
        EXPECT_EQ(again->sheetNotice(), c.message);
        EXPECT_FALSE(again->sheetError());
        EXPECT_FALSE(viewModel->activity().activeErrorMessage());
        EXPECT_EQ(viewModel->navigation().sidebarSelection(), SidebarSelection::location(stored->id));
        EXPECT_EQ(harness->workspace().repositories.size(), 1);
        EXPECT_TRUE(again->offersClose());
        EXPECT_TRUE(again->submitEnabled());
        // With the notice showing, submit() closes the sheet at once and starts no work, so there
        // is nothing to wait for.
        again->submit();
        EXPECT_FALSE(viewModel->navigation().activeSheet());
    }

    // A change of the form after the notice: the button adds again.
    const auto edited = open();
    edited->setMode(Mode::importExisting);
    edited->pickPreset(QStringLiteral("local"));
    edited->form()->setLocalPath(path);
    edited->key()->setImportPassphrase(key);
    submit(*edited);
    ASSERT_TRUE(edited->offersClose());
    // The notice spoke of the old path, so it goes together with the offer to close as soon as the
    // path changes.
    edited->form()->setLocalPath(path + QStringLiteral("-other"));
    EXPECT_FALSE(edited->offersClose());
    EXPECT_EQ(edited->sheetNotice(), QString());
    // The label is Chinese because the last pass of the loop above left the application in that
    // language.
    EXPECT_EQ(edited->texts().value(QStringLiteral("submit")).toString(), QStringLiteral("保存并添加存储位置"));
}

TEST_F(AddRepositorySheetEndToEndTest, AutofillsFromARecoveryKitTheApplicationWrote)
{
    const QString path = harness->makeFolder(QStringLiteral("kit-repository"));
    const QString key = MasterKeyGenerator::generateRecoveryKey(13);
    test::EngineTimeBound bound(kResticLimit);
    const RepositoryProfile made = harness->coordinator().createStorageLocation(
        QStringLiteral("Kit Drive"), RepositoryBackend::local(path), RepositorySecrets{key, {}, {}, {}, {}},
        bound.token());
    const QString kit = harness->makeFolder(QStringLiteral("kits")) + QStringLiteral("/kit.pdf");
    // The kit is exported by the location's ID, so this has to come before the record is deleted.
    // Afterwards the PDF is all that the sheet has to go on.
    harness->coordinator().exportRecoveryKitPDF(made.id, kit, bound.token());
    harness->coordinator().deleteRepository(made.id);

    const auto sheet = open();
    sheet->setMode(Mode::importExisting);
    // A file that is no kit: the banner says why and nothing else changes.
    const QString notAKit = harness->makeFolder(QStringLiteral("other")) + QStringLiteral("/notes.pdf");
    test::ResticTestRepository::writeFile(notAKit, "not a pdf");
    sheet->beginRecoveryKitAutofill();
    sheet->autofillFromRecoveryKitPDF(QUrl::fromLocalFile(notAKit));
    // The PDF is read asynchronously. The shorter default limit is used here, as no restic process
    // is involved.
    ASSERT_TRUE(waitUntil([&] { return !sheet->key()->isReadingRecoveryKit(); }));
    EXPECT_TRUE(sheet->sheetErrorText().startsWith(QStringLiteral("Failed to parse Recovery Kit PDF: ")));
    // This is the preset a new sheet starts with, so the file changed nothing in the form.
    EXPECT_EQ(sheet->form()->draft().preset, StorageProviderPreset::cloudflareR2);
    EXPECT_FALSE(sheet->key()->confirmed());

    sheet->beginRecoveryKitAutofill();
    // Starting another autofill clears the earlier error before a new file has been chosen.
    EXPECT_FALSE(sheet->sheetError());
    sheet->autofillFromRecoveryKitPDF(QUrl::fromLocalFile(kit));
    ASSERT_TRUE(waitUntil([&] { return !sheet->key()->isReadingRecoveryKit(); }));
    EXPECT_FALSE(sheet->sheetError()) << sheet->sheetErrorText().toStdString();
    EXPECT_EQ(sheet->form()->draft().preset, StorageProviderPreset::local);
    EXPECT_EQ(sheet->form()->draft().localPath, path);
    EXPECT_EQ(sheet->form()->draft().displayName, QStringLiteral("Kit Drive"));
    EXPECT_EQ(sheet->key()->importPassphrase(), key);
    // The kit confirms the key as well, since whoever has the file has the key in writing.
    EXPECT_TRUE(sheet->key()->confirmed());
    EXPECT_EQ(sheet->key()->recoveryKitNoticeText(),
              QStringLiteral("✓ Autofilled repository config and Master Key from Recovery Kit PDF."));
    ASSERT_TRUE(sheet->submitEnabled());
    // The sheet is submitted directly here. The submit() helper would set the confirmation itself
    // and hide a kit that failed to do so.
    sheet->submit();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isSubmitting(); }, kResticLimit));
    EXPECT_TRUE(storedLocation(QStringLiteral("Kit Drive")));
}

TEST_F(AddRepositorySheetEndToEndTest, InitializesAnS3Location)
{
    test::S3TestServer *server = test::S3TestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::S3TestServer::unavailableReason().toStdString());
    // The test server's certificate comes from its own authority. The variable names that
    // authority's file, and it is set for the length of this test.
    const test::ScopedEnvironment trust("SSL_CERT_FILE", server->caCertificatePath());
    // The server and its bucket are shared between tests, so each run takes a prefix of its own:
    // "sheet-" and 12 of the 32 hex digits of a new UUID.
    const QString prefix = QStringLiteral("sheet-") + QUuid::createUuid().toString(QUuid::Id128).left(12);

    const auto sheet = open();
    sheet->pickPreset(QStringLiteral("rustfs"));
    ProviderFormFieldsViewState &form = *sheet->form();
    form.setDisplayName(QStringLiteral("Bucket"));
    form.editEndpoint(server->endpointURL());
    form.editBucket(server->bucket());
    form.setPrefix(prefix);
    form.setAccessKeyID(server->accessKeyID());
    form.setSecretAccessKey(server->secretAccessKey());
    // The preview must be the very address that is used, so it is compared with the server's own
    // form of it, and the stored backend is compared with the same string below.
    EXPECT_EQ(form.targetURIPreview(), server->repositoryURL(prefix));
    test(*sheet);
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Reachable & ready to initialize"));
    submit(*sheet);

    EXPECT_FALSE(sheet->sheetError()) << sheet->sheetErrorText().toStdString();
    const std::optional<RepositoryProfile> stored = storedLocation(QStringLiteral("Bucket"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->backend.resticURI(), server->repositoryURL(prefix));
    EXPECT_EQ(stored->s3AccessKeyIDHint, server->accessKeyID());
    const RepositorySecrets secrets = harness->credentials().loadSecrets(stored->credentialID);
    EXPECT_EQ(secrets.s3SecretAccessKey, server->secretAccessKey());
    test::EngineTimeBound bound(kResticLimit);
    // The probe uses what was read back from storage, not the form's values, so it passes only if
    // the saved location can be opened without the sheet. The 0 is the number of snapshots.
    EXPECT_EQ(harness->coordinator().probeConnection(stored->backend, secrets, bound.token()),
              ConnectionProbeResult::existingRepositoryUnlocked(0));
}

// Test names the server's first definite answer at once, where restic would retry it for
// minutes: a port where nothing listens, a bucket the server does not have. A missing bucket
// reads the same with a Region or without one: Create makes it, an import finds nothing.
TEST_F(AddRepositorySheetEndToEndTest, TestNamesTheServersAnswer)
{
    test::S3TestServer *server = test::S3TestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::S3TestServer::unavailableReason().toStdString());
    const test::ScopedEnvironment trust("SSL_CERT_FILE", server->caCertificatePath());
    // Picks a loopback port with no listener, so that the connection is refused at once and does
    // not run into a timeout.
    const int closedPort = test::freeLoopbackPort();

    const auto sheet = open();
    sheet->pickPreset(QStringLiteral("rustfs"));
    ProviderFormFieldsViewState &form = *sheet->form();
    form.setDisplayName(QStringLiteral("Bucket"));
    form.editEndpoint(QStringLiteral("https://127.0.0.1:%1").arg(closedPort));
    form.editBucket(server->bucket());
    form.setPrefix(QStringLiteral("answers"));
    form.setAccessKeyID(server->accessKeyID());
    form.setSecretAccessKey(server->secretAccessKey());
    test(*sheet);
    EXPECT_EQ(sheet->testStatusMessageText(),
              QStringLiteral("Cannot reach the server (connection refused by 127.0.0.1:%1).").arg(closedPort));

    form.editEndpoint(server->endpointURL());
    // A bucket name of its own for each run: the submit at the end creates the bucket, and a fixed
    // name would no longer be missing the next time.
    const QString bucket = QStringLiteral("new-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    form.editBucket(bucket);
    for (const QString &region : {QString(), QStringLiteral("us-east-1")}) {
        SCOPED_TRACE(region.toStdString());
        form.pickRegion(region);
        // Makes sure that the choice reached the draft. Otherwise both passes could run with the
        // same region and the comparison would be empty.
        ASSERT_EQ(form.draft().region, region);
        // Import is tested first and Create second, so the second pass also changes the mode back.
        // Neither test may create the bucket, or the later messages would differ.
        sheet->setMode(AddRepositorySheetState::Mode::importExisting);
        test(*sheet);
        EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("The bucket '") + bucket + QStringLiteral("' does not exist"));
        sheet->setMode(AddRepositorySheetState::Mode::initialize);
        test(*sheet);
        EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Reachable; Create will make the bucket '") + bucket
                                                      + QLatin1Char('\''));
    }
    // An empty prefix of a bucket that exists is no missing bucket, with a Region too.
    form.editBucket(server->bucket());
    // The region is still "us-east-1" from the last pass and the prefix is still "answers". Only
    // the bucket has changed, so the different message comes from the bucket alone.
    test(*sheet);
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Reachable & ready to initialize"));

    // Create makes the bucket, and the repository in it.
    form.editBucket(bucket);
    // The sheet was left in the mode that initializes, and the name is again the one reported as
    // missing above.
    submit(*sheet);
    EXPECT_FALSE(sheet->sheetError()) << sheet->sheetErrorText().toStdString();
    const std::optional<RepositoryProfile> stored = storedLocation(QStringLiteral("Bucket"));
    ASSERT_TRUE(stored);
    test::EngineTimeBound bound(kResticLimit);
    EXPECT_EQ(harness->coordinator().probeConnection(stored->backend, harness->credentials().loadSecrets(stored->credentialID),
                                                     bound.token()),
              ConnectionProbeResult::existingRepositoryUnlocked(0));
}

// With the Amazon S3 preset the Region names the host ("s3.us-west-2.amazonaws.com"), and Test
// says of a mistyped bucket what it says with every other preset. The test server answers for
// Amazon's host names through an HTTPS proxy; nothing leaves the machine.
TEST_F(AddRepositorySheetEndToEndTest, TestNamesAMissingAmazonBucket)
{
    test::S3TestServer *server = test::S3TestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::S3TestServer::unavailableReason().toStdString());
    // Has to live until the end of the test, as each connection test below goes to an Amazon host
    // name.
    const test::AmazonHostsRoute amazonHosts(*server);

    const auto sheet = open();
    sheet->pickPreset(QStringLiteral("aws_s3"));
    ProviderFormFieldsViewState &form = *sheet->form();
    form.setDisplayName(QStringLiteral("Amazon"));
    form.setRegion(QStringLiteral("us-west-2"));
    // The random ending keeps the name from meeting a bucket that another run left on the shared
    // server.
    const QString bucket = QStringLiteral("h8-awsmissing-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    form.editBucket(bucket);
    form.setPrefix(QStringLiteral("answers"));
    form.setAccessKeyID(server->accessKeyID());
    form.setSecretAccessKey(server->secretAccessKey());
    // Nobody typed an endpoint: it follows from the region. The check comes first because a wrong
    // host would make the messages below fail for another reason.
    ASSERT_EQ(form.draft().endpoint, QStringLiteral("https://s3.us-west-2.amazonaws.com"));
    test(*sheet);
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Reachable; Create will make the bucket '") + bucket
                                                  + QLatin1Char('\''));
    sheet->setMode(AddRepositorySheetState::Mode::importExisting);
    test(*sheet);
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("The bucket '") + bucket + QStringLiteral("' does not exist"));
    // A bucket that is there, without a repository, is ready.
    sheet->setMode(AddRepositorySheetState::Mode::initialize);
    // The region, prefix and credentials stay as they were, so the new verdict is due to the
    // bucket.
    form.editBucket(server->bucket());
    test(*sheet);
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Reachable & ready to initialize"));
}

// A server that answers at once with a failure of its own (HTTP 503) is an answer: Test says so
// in the screen's language at the first such answer, while restic would retry it.
TEST_F(AddRepositorySheetEndToEndTest, TestSaysWhatAFailingServerAnswers)
{
    test::S3TestServer *server = test::S3TestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::S3TestServer::unavailableReason().toStdString());
    const test::ScopedEnvironment trust("SSL_CERT_FILE", server->caCertificatePath());
    // Takes the test server as an argument and answers with the given status, so the sheet reaches
    // a server that speaks HTTPS but refuses to work.
    const test::FailingHttpsServer failing(*server, 503);
    const std::pair<AppLanguage, QString> cases[] = {
        {AppLanguage::en, QStringLiteral("The server answered HTTP 503 (Service Unavailable).")},
        {AppLanguage::zhHans, QStringLiteral("服务器回应了 HTTP 503 (Service Unavailable)。")},
    };
    for (const auto &[language, message] : cases) {
        SCOPED_TRACE(message.toStdString());
        // The language is set before the sheet is opened, and the message is expected in that
        // language. The reason phrase in brackets stays English in both.
        viewModel->settings().setAppLanguage(language);
        const auto sheet = open();
        sheet->pickPreset(QStringLiteral("rustfs"));
        ProviderFormFieldsViewState &form = *sheet->form();
        form.setDisplayName(QStringLiteral("Failing"));
        form.editEndpoint(failing.endpointURL());
        form.editBucket(server->bucket());
        form.setAccessKeyID(server->accessKeyID());
        form.setSecretAccessKey(server->secretAccessKey());
        test(*sheet);
        EXPECT_EQ(sheet->testStatusMessageText(), message);
    }
}

// ssh reads the user's own known_hosts file, which a test must not change: an ssh found first on
// the search path that trusts the test server's host key instead.
class TrustingSsh
{
public:
    explicit TrustingSsh(const QString &knownHostsFile)
    {
        const QString script = m_folder.filePath(QStringLiteral("ssh"));
        QFile file(script);
        if (file.open(QIODevice::WriteOnly)) {
            // The absolute path keeps the script from finding itself on the search path. The
            // option stands before the caller's arguments, and ssh keeps the first value it gets
            // for an option. With exec, ssh takes the shell's place, so its exit status and
            // signals reach the caller directly.
            file.write("#!/bin/sh\nexec /usr/bin/ssh -o UserKnownHostsFile='" + QFile::encodeName(knownHostsFile)
                       + "' \"$@\"\n");
            file.close();
            // The file needs the execute permission before a search of the path will accept it as
            // a program.
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        // The folder goes in front of the old search path, so this ssh is found first while every
        // other program is still found where it was.
        m_path.emplace("PATH", m_folder.path() + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    }

private:
    // Members are destroyed in reverse order, so m_path goes first and the folder it names is
    // deleted after it.
    QTemporaryDir m_folder;
    // Optional because its value needs the folder's path and the script, which the constructor
    // prepares in its body.
    std::optional<test::ScopedEnvironment> m_path;
};

TEST_F(AddRepositorySheetEndToEndTest, InitializesSftpLocationsWithKeyAndPasswordLogin)
{
    test::SftpTestServer *server = test::SftpTestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::SftpTestServer::unavailableReason().toStdString());
    // Declared outside the loop so that both kinds of login use the same host key file.
    const TrustingSsh ssh(server->knownHostsPath());

    for (const bool password : {false, true}) {
        SCOPED_TRACE(password ? "password" : "key");
        const QString name = password ? QStringLiteral("NAS password") : QStringLiteral("NAS key");
        // Each pass gets a remote folder of its own, as the second would otherwise find the first
        // one's repository and could not initialize.
        const QString remote = server->repositoriesFolder() + QStringLiteral("/sheet-")
            + QUuid::createUuid().toString(QUuid::Id128).left(12);
        const auto sheet = open();
        sheet->pickPreset(QStringLiteral("sftp"));
        ProviderFormFieldsViewState &form = *sheet->form();
        form.setDisplayName(name);
        form.setSftpHost(server->host());
        form.setSftpPort(QString::number(server->port()));
        form.setSftpUser(server->user());
        form.setSftpPath(remote);
        form.setSftpUsesPassword(password);
        if (password)
            form.setSftpPassword(server->password());
        else
            form.setSftpKeyPath(server->clientKeyPath());
        test(*sheet);
        EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Reachable & ready to initialize"));
        submit(*sheet);

        EXPECT_FALSE(sheet->sheetError()) << sheet->sheetErrorText().toStdString();
        const std::optional<RepositoryProfile> stored = storedLocation(name);
        ASSERT_TRUE(stored);
        const RepositorySecrets secrets = harness->credentials().loadSecrets(stored->credentialID);
        // With a key login no password may be stored at all: the field must be empty as an
        // optional and not hold an empty string.
        EXPECT_EQ(secrets.sftpPassword, password ? std::optional<QString>(server->password()) : std::nullopt);
        test::EngineTimeBound bound(kResticLimit);
        // Opens the repository with the stored backend and secrets, which shows that the login
        // method was saved along with the address.
        EXPECT_EQ(harness->coordinator().probeConnection(stored->backend, secrets, bound.token()),
                  ConnectionProbeResult::existingRepositoryUnlocked(0));
    }
}

// A NAS nobody's ssh has met: the sheet's test says to probe first; after the probe, the key shown
// is the one the test and the save use, and the edit sheet shows it as the location's.
TEST_F(AddRepositorySheetEndToEndTest, PinsTheHostKeyShownByTheProbe)
{
    test::SftpTestServer *server = test::SftpTestServer::shared();
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::SftpTestServer::unavailableReason().toStdString());
    QTemporaryDir emptyHome;
    // Points HOME at an empty folder, so nothing looked up through it can supply a known host. The
    // folder is declared first and therefore outlives the variable's change.
    const test::ScopedEnvironment home("HOME", emptyHome.path());
    const QString remote = server->repositoriesFolder() + QStringLiteral("/probed-") + QUuid::createUuid().toString(QUuid::Id128).left(12);

    const auto sheet = open();
    sheet->pickPreset(QStringLiteral("sftp"));
    ProviderFormFieldsViewState &form = *sheet->form();
    form.setDisplayName(QStringLiteral("Probed NAS"));
    form.setSftpHost(server->host());
    form.setSftpPort(QString::number(server->port()));
    form.setSftpUser(server->user());
    form.setSftpPath(remote);
    form.setSftpKeyPath(server->clientKeyPath());
    EXPECT_EQ(form.hostKeyText(), QStringLiteral("SSH Host Fingerprint Not Probed"));
    test(*sheet);
    EXPECT_FALSE(sheet->testSuccess());
    // The message is searched for a part and not compared as a whole, since other text may stand
    // around it.
    EXPECT_TRUE(sheet->testStatusMessageText().contains(QStringLiteral("the server's host key is not known: probe it first")))
        << sheet->testStatusMessageText().toStdString();

    // Starts a scan in the background; the keys can be read once isScanningSSH() is false.
    form.probeHost();
    ASSERT_TRUE(waitUntil([&] { return !form.isScanningSSH(); }, kResticLimit));
    // One row with the fingerprint and the full key line. Comparing the whole list means that an
    // additional or a different key would fail, too.
    const QVariantList keyRows{QVariantMap{{QStringLiteral("fingerprint"), SSHKnownHostsFile::fingerprint(server->hostPublicKeyLine())},
                                           {QStringLiteral("key"), server->hostPublicKeyLine()}}};
    EXPECT_EQ(form.hostKeys(), keyRows);
    // Nothing but the probe has happened since the failed test, so the probed key is what makes
    // this one pass.
    test(*sheet);
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Reachable & ready to initialize"));
    submit(*sheet);

    EXPECT_FALSE(sheet->sheetError()) << sheet->sheetErrorText().toStdString();
    const std::optional<RepositoryProfile> stored = storedLocation(QStringLiteral("Probed NAS"));
    ASSERT_TRUE(stored);
    const std::optional<QString> pinned = stored->backend.sftpConfig()->knownHostsFilePath;
    ASSERT_TRUE(pinned);
    // The key goes into a file in the application's own folder. For a file, absolutePath() gives
    // the folder that contains it, which is why the two can be compared.
    EXPECT_EQ(QFileInfo(*pinned).absolutePath(), QDir(harness->knownHostsFolder()).absolutePath());
    // The file is read for this host and port and must hold exactly the key that was shown, with
    // nothing added by the connections made since.
    EXPECT_EQ(SSHKnownHostsFile::read(*pinned, server->host(), server->port()), QStringList{server->hostPublicKeyLine()});

    // The edit sheet of the saved location shows the pinned key, not "not probed".
    viewModel->navigation().showSheet(ActiveSheet::editLocation(stored->id));
    const auto edit
        = std::make_unique<EditLocationSheetState>(test::partsOf<EditLocationSheetState>(*viewModel), *stored);
    // The keys are not there as soon as the sheet is constructed, so the check waits for them. It
    // compares with the same rows the probe gave.
    ASSERT_TRUE(waitUntil([&] { return edit->form()->hostKeys() == keyRows; }));
    // Showing the saved key must not be reported as a change of the host's key.
    EXPECT_EQ(edit->form()->hostKeyChange(), QString());
    edit->startConnectionTest();
    ASSERT_TRUE(waitUntil([&] { return !edit->isTesting(); }, kResticLimit));
    // An edit sheet tests a saved location, so finding the repository is a success here, where the
    // sheet that adds one would report it as an obstacle.
    EXPECT_EQ(edit->testStatusMessageText(), QStringLiteral("✓ Connected (0 snapshots)"));
}

// A test in flight belongs to the values it was started with: an edit of them stops it, so that
// no verdict comes to stand beside values it never tested; an edit of anything else lets it end.
TEST_F(AddRepositorySheetEndToEndTest, AnEditOfTheTestedValuesStopsTheTest)
{
    const QString key = MasterKeyGenerator::generateRecoveryKey(13);
    const QString existing = harness->makeFolder(QStringLiteral("existing"));
    makeExistingRepository(existing, key);
    const QString empty = harness->makeFolder(QStringLiteral("empty"));

    const auto sheet = open();
    sheet->setMode(Mode::importExisting);
    sheet->pickPreset(QStringLiteral("local"));
    const struct
    {
        const char *name;
        // Changes exactly one of the values under test and leaves the other as it was.
        std::function<void()> edit;
    } edits[] = {
        {"another folder", [&] { sheet->form()->setLocalPath(empty); }},
        {"another passphrase", [&] { sheet->key()->setImportPassphrase(key + QStringLiteral("x")); }},
    };
    for (const auto &edit : edits) {
        SCOPED_TRACE(edit.name);
        // Both values are put back on each pass, because the edit of the pass before has changed
        // one of them.
        sheet->form()->setLocalPath(existing);
        sheet->key()->setImportPassphrase(key);
        sheet->startConnectionTest();
        // The test must still be running when the edit comes. Had it already ended, the checks
        // below would say nothing about stopping it.
        ASSERT_TRUE(sheet->isTesting());
        edit.edit();
        // Checked without waiting: the edit itself has to stop the test and leave no message, and
        // the button is ready for a new one.
        EXPECT_FALSE(sheet->isTesting());
        EXPECT_FALSE(sheet->testStatusMessage());
        EXPECT_TRUE(sheet->testEnabled());
    }

    sheet->form()->setLocalPath(existing);
    sheet->key()->setImportPassphrase(key);
    sheet->startConnectionTest();
    // The name is not sent to the repository, so the verdict remains true for the values on the
    // screen and the test is allowed to finish.
    sheet->form()->setDisplayName(QStringLiteral("Archive"));
    EXPECT_TRUE(sheet->isTesting());
    ASSERT_TRUE(waitUntil([&] { return !sheet->isTesting(); }, kResticLimit));
    EXPECT_EQ(sheet->testStatusMessageText(), QStringLiteral("✓ Verified (0 snapshots)"));
}

// Without a typed key the test sends a placeholder password, which is no secret: nothing in its
// message is masked for it.
TEST_F(AddRepositorySheetEndToEndTest, ThePlaceholderPasswordMasksNothing)
{
    const auto sheet = open();
    sheet->setMode(Mode::importExisting);
    sheet->pickPreset(QStringLiteral("local"));
    // A folder that does not exist, so that the test fails with a message that quotes the path.
    const QString absent = QStringLiteral("/media/halvet-nobody/testnas/Backups");
    sheet->form()->setLocalPath(absent);
    // The case depends on this: with a key in the sheet, the placeholder would not be used.
    ASSERT_TRUE(sheet->key()->activeKey().isEmpty());
    test(*sheet);
    EXPECT_FALSE(sheet->testSuccess());
    // The path has to come through whole. If the placeholder counted as a secret, a part of the
    // path that happened to equal it would be masked.
    EXPECT_TRUE(sheet->testStatusMessageText().contains(absent)) << sheet->testStatusMessageText().toStdString();
    // Asks the secrets directly: holding just the placeholder, they list nothing to mask. The
    // extra parentheses are needed because the macro would otherwise split its argument at the
    // commas inside the braces.
    EXPECT_TRUE((RepositorySecrets{LocationConnectionTest::placeholderPassword(), {}, {}, {}, {}}.sensitiveValues().isEmpty()));
}

} // namespace
} // namespace halvet
