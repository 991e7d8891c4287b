/*
 * Checks what leaves the program: the recovery kit PDF, the clipboard, the workspace audit as
 * JSON, and the diagnostic report with its log file. Exports run through a scripted file panel,
 * then the write, then a log line and the file manager, and the tests follow that order through
 * the panel's requests, the activity log and the list of revealed paths. A panel without a
 * prepared answer acts as cancelled. The report takes its entries from the log file and falls back
 * to the activity log, so several tests remove or replace that file first. The base fixture
 * supplies the environment, the coordinator and the panels.
 */
#include "Support/BrowserFixture.h"

#include "Support/EventLoopProbe.h"
#include "Support/ResticTestRepository.h"

#include "Coordinator/CoordinatorError.h"
#include "Documents/DocumentLibrary.h"
#include "Security/RecoveryKitPDFParser.h"
#include "Support/RecoveryKitSample.h"
#include "Security/SecretRedactor.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSysInfo>
#include <sys/stat.h>
#include <thread>

namespace halvet::test {
namespace {

// Gives the permission bits with setuid, setgid and sticky, without the file type: 0100600 becomes
// 0600. lstat looks at a link itself, not at its target. If it fails, the zeroed struct gives 0,
// which matches no mode expected here.
mode_t modeOf(const QString &path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// The report with its generation time replaced by a marker (it is the time of the call).
QString withoutGenerationTime(QString report)
{
    // The line is the report's second, so ^ and $ must match at line breaks, which takes the
    // multiline option. A time in another format is not replaced, and the comparison then fails.
    static const QRegularExpression generated(QStringLiteral("^# Generated: \\d{4}-\\d\\d-\\d\\dT[0-9:.]+Z$"),
                                              QRegularExpression::MultilineOption);
    return report.replace(generated, QStringLiteral("# Generated: <now>"));
}

// Supplies a view model that knows one local location and speaks English, plus a temporary folder
// for exports. Members are destroyed in reverse order, so the view model is gone before the folder
// is deleted.
class ExportsAndDiagnosticsTest : public BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        // A failed assertion in SetUp keeps the test body from running, so no test works without
        // its folder.
        ASSERT_TRUE(folder.isValid());
        viewModel = makeViewModelWith({drive});
        viewModel->settings().setAppLanguage(AppLanguage::en);
    }

    // Before restic's details are read the report names no version it might not be.
    QString header(const QString &filter, int entries, const QString &restic = QStringLiteral("unknown")) const
    {
        // Builds the expected head of a report down to its blank line. The system's name is read
        // at run time because it differs between machines. File access is written as granted; a
        // test that expects otherwise replaces that line.
        return QStringLiteral("# Halvet Redacted Diagnostic Log\n# Generated: <now>\n# Halvet: 0.1.0 | restic: ") + restic
            + QStringLiteral("\n# Linux: ") + QSysInfo::prettyProductName()
            + QStringLiteral("\n# File Access: granted\n# Filter: ") + filter + QStringLiteral(" | Entries: ")
            + QString::number(entries) + QStringLiteral("\n\n");
    }

    const RepositoryProfile drive = localLocation(QStringLiteral("Home Drive"));
    QTemporaryDir folder;
    std::unique_ptr<BackupWorkbenchViewModel> viewModel;
};

TEST_F(ExportsAndDiagnosticsTest, TheRecoveryKitGoesWhereTheUserSaysThenIsShown)
{
    // Guards the list because the script need not run on the test's thread.
    std::mutex lock;
    QStringList written;
    scripted->onExportRecoveryKitPDF = [&](const QUuid &locationID, const QString &destination, std::stop_token) {
        // Stands for a location that the coordinator does not know; the second export below runs
        // into it.
        if (locationID != drive.id)
            throw CoordinatorError::repositoryNotFound(locationID);
        std::lock_guard guard(lock);
        written.append(destination);
    };
    // The log line comes before the file manager is asked.
    QStringList logWhenRevealed;
    // The view model from SetUp is replaced because its dependencies are given when it is made.
    // The reveal callback reaches viewModel through the fixture, so it reads the log of the new
    // one.
    viewModel = environment.makeViewModel(scripted, [&](BackupWorkbenchViewModel::Dependencies &dependencies) {
        dependencies.filePanels = panels;
        dependencies.revealInFileManager = [&](const QStringList &paths) {
            revealed.append(paths);
            // Keeps the newest log line as it was at the moment of revealing. value(0) gives a
            // default entry for an empty log where first() would be invalid, so a wrong order
            // shows as a failed comparison.
            logWhenRevealed.append(viewModel->activity().activityLog().value(0).message());
        };
    });
    // The new view model starts without the workspace, and the export below names no location.
    // After the reload Drive is the one it can fall back to.
    await(viewModel->workspace().reloadWorkspace());
    viewModel->settings().setAppLanguage(AppLanguage::en);

    const QString destination = folder.filePath(QStringLiteral("kit.pdf"));
    // The answer serves one panel. The last export in this test has none prepared and so counts as
    // cancelled.
    panels->answerNext(destination);
    viewModel->locations().exportRecoveryKitWithPanel(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !revealed.isEmpty(); }));
    const FilePanels::SaveRequest request = panels->saveRequests().first();
    EXPECT_EQ(request.title, QStringLiteral("Export Emergency Recovery Kit PDF"));
    // The space in the location's name becomes a hyphen: "Home Drive" gives "Home-Drive".
    EXPECT_EQ(request.proposedFileName, QStringLiteral("Halvet-Recovery-Kit-Home-Drive.pdf"));
    EXPECT_EQ(request.allowedExtensions, QStringList{QStringLiteral("pdf")});
    EXPECT_EQ(written, QStringList{destination});
    EXPECT_EQ(viewModel->activity().activityLog().size(), 1);
    EXPECT_EQ(viewModel->activity().activityLog().first().level(), ActivityLogEntry::Level::success);
    EXPECT_EQ(viewModel->activity().activityLog().first().message(), QStringLiteral("Recovery Kit PDF -> ") + destination);
    EXPECT_EQ(revealed, QList<QStringList>{{destination}});
    EXPECT_EQ(logWhenRevealed, QStringList{QStringLiteral("Recovery Kit PDF -> ") + destination});

    // A location removed meanwhile: the coordinator's message, no success line, nothing shown.
    panels->answerNext(destination);
    // This location has a fresh identifier that is not in the workspace, so the script throws. The
    // error must end up as the newest log entry, and the revealed list must stay at one.
    viewModel->locations().exportRecoveryKitWithPanel(localLocation(QStringLiteral("Gone")));
    ASSERT_TRUE(waitUntil([&] { return viewModel->activity().activeErrorMessage().has_value(); }));
    EXPECT_EQ(viewModel->activity().activityLog().first().level(), ActivityLogEntry::Level::error);
    EXPECT_EQ(revealed.size(), 1);

    // A cancelled panel exports nothing.
    viewModel->locations().exportRecoveryKitWithPanel(std::nullopt);
    // A cancelled export gives no signal to wait for. Once the workers have run dry, a count of 2
    // covers the successful and the failed export and shows that the third never reached the
    // coordinator.
    ASSERT_TRUE(drainWorkers(*viewModel));
    EXPECT_EQ(scripted->callCount(QStringLiteral("exportRecoveryKitPDF")), 2);
}

// Without the module that makes QR codes (missing, or a file that is no module) the kit is
// written all the same, without its QR code, and the log says so and names the module's error.
TEST_F(ExportsAndDiagnosticsTest, WithoutTheQRCodeModuleTheKitIsWrittenWithoutItsQRCode)
{
    const QString key = QStringLiteral("correct-horse-battery-staple-0123456789");
    // Unlike the script in the test above, this one writes a real PDF, so that the file can be
    // parsed below.
    scripted->onExportRecoveryKitPDF = [&](const QUuid &, const QString &destination, std::stop_token) {
        RecoveryKitPDFGenerator::exportPDF(recoveryKitPayload(drive.name, drive.backend, key), destination);
    };
    const QString notAModule = folder.filePath(QStringLiteral("libhalvet_documents.so"));
    {
        // The inner scope closes the file, and so flushes it, before anything tries to load it.
        QFile file(notAModule);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a shared object\n");
    }
    // error is the text expected right after the colon in the log line. For the absent file it is
    // the whole message; for the text file it is just the path, with which the loader's own
    // message begins.
    const struct
    {
        const char *name;
        QString path;
        QString error;
    } cases[] = {
        {"missing", folder.filePath(QStringLiteral("nowhere/libhalvet_documents.so")),
         QStringLiteral("The PDF and QR code module is not installed (looked for ")
             + folder.filePath(QStringLiteral("nowhere/libhalvet_documents.so")) + QStringLiteral(")")},
        {"not a module", notAModule, notAModule},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString destination = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        DocumentLibrary::loadModuleFrom(QStringList{c.path});
        // Restores the usual module on every way out of the loop body, including a failed
        // assertion. Without it later tests in this process would run without the module.
        const auto restore = qScopeGuard([] { DocumentLibrary::loadModuleFrom(std::nullopt); });
        ASSERT_EQ(DocumentLibrary::shared(), nullptr);
        panels->answerNext(destination);
        // The list grows with each case, so the wait compares with its size before this export
        // instead of testing for emptiness.
        const qsizetype shown = revealed.size();
        viewModel->locations().exportRecoveryKitWithPanel(drive);
        // Waiting for either outcome lets an export that fails be reported by the next expectation
        // at once, not by a timeout.
        ASSERT_TRUE(waitUntil([&] { return revealed.size() > shown || viewModel->activity().activeErrorMessage(); }));
        EXPECT_FALSE(viewModel->activity().activeErrorMessage());
        const ActivityLogEntry &line = viewModel->activity().activityLog().first();
        EXPECT_EQ(line.level(), ActivityLogEntry::Level::warning);
        EXPECT_TRUE(line.message().startsWith(
            QStringLiteral("Recovery Kit PDF without a QR code (the PDF and QR code module did not load: ") + c.error))
            << line.message().toStdString();
        EXPECT_TRUE(line.message().endsWith(QStringLiteral(") -> ") + destination));
        // The same entry is worded again in another language, so it must hold more than its
        // finished English text.
        EXPECT_TRUE(line.message(AppLanguage::zhHans).startsWith(
            QStringLiteral("应急恢复文档 PDF 不含二维码（PDF 与二维码模块无法加载：")));

        // Read back with the module: the key is there, no QR code.
        DocumentLibrary::loadModuleFrom(std::nullopt);
        ASSERT_NE(DocumentLibrary::shared(), nullptr) << DocumentLibrary::loadError().toStdString();
        QFile written(destination);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray pdf = written.readAll();
        EXPECT_EQ(RecoveryKitPDFParser::parse(pdf).masterKey, key);
        EXPECT_FALSE(RecoveryKitPDFParser::extractQRPayload(pdf).has_value());
    }
    // With the module the kit has its code again.
    const QString destination = folder.filePath(QStringLiteral("with-code.pdf"));
    panels->answerNext(destination);
    const qsizetype shown = revealed.size();
    viewModel->locations().exportRecoveryKitWithPanel(drive);
    ASSERT_TRUE(waitUntil([&] { return revealed.size() > shown; }));
    // With the module back, the line returns to its plain form without the warning.
    EXPECT_EQ(viewModel->activity().activityLog().first().message(), QStringLiteral("Recovery Kit PDF -> ") + destination);
    QFile written(destination);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(RecoveryKitPDFParser::extractQRPayload(written.readAll()).has_value());
}

TEST_F(ExportsAndDiagnosticsTest, APurgeRefusedWhileARepositoryIsBusyKeepsTheCacheSize)
{
    scripted->onPurgeCache = [] {
        throw CoordinatorError::operationInProgress(
            QStringLiteral("Cannot purge cache while a backup, check, prune, or restore operation is in progress."));
    };
    // The size is read once as 4096, then the coordinator is set to report 0. If the refused purge
    // read it again or cleared it, 0 would show; 4096 proves that the old value was kept.
    scripted->setCacheSizeBytes(4096);
    await(viewModel->systemStatus().refreshCacheSize());
    scripted->setCacheSizeBytes(0);
    viewModel->maintenance().purgeCache();
    ASSERT_TRUE(waitUntil([&] { return viewModel->activity().activeErrorMessage().has_value(); }));
    EXPECT_EQ(*viewModel->activity().activeErrorMessage(),
              QStringLiteral("Cannot purge cache while a backup, check, prune, or restore operation is in progress."));
    EXPECT_EQ(viewModel->systemStatus().cacheSizeBytes(), 4096);
    // One entry, the refusal itself: no success line may follow a purge that did not happen.
    EXPECT_EQ(viewModel->activity().activityLog().size(), 1);
}

TEST_F(ExportsAndDiagnosticsTest, ASensitiveCopyIsMarkedForClipboardManagers)
{
    viewModel->copyToPasteboard(QStringLiteral("HALV-0000-1111"), true);
    // The clipboard owns this object, and a new copy may replace it. The pointer is therefore not
    // used after the second copy, and the content is fetched anew.
    const QMimeData *content = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->text(), QStringLiteral("HALV-0000-1111"));
    EXPECT_EQ(content->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
    viewModel->copyToPasteboard(QStringLiteral("plain"), false);
    // The hint must not linger from the sensitive copy, or ordinary text would be treated as
    // secret too.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));
}

TEST_F(ExportsAndDiagnosticsTest, TheAuditListsTheWorkspacesLocations)
{
    const RepositoryProfile volume =
        localLocation(QStringLiteral("Volume"), QStringLiteral("/media/ann/Backup/halvet"));
    scripted->setWorkspace(workspaceOf({drive, volume}, {}));
    // A location the completeness map does not know counts as without secrets.
    scripted->onLoadRepositoryCredentialCompleteness = [&] { return QHash<QUuid, bool>{{drive.id, true}}; };
    await(viewModel->workspace().reloadWorkspace());
    ASSERT_FALSE(viewModel->workspace().credentialCompletenessByRepoID().contains(volume.id));

    const QString id = [](const QUuid &uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }(drive.id);
    const QString volumeID = volume.id.toString(QUuid::WithoutBraces).toUpper();
    // The text is compared byte for byte: keys in alphabetical order, a space on both sides of the
    // colon, slashes escaped as \/, and identifiers in upper case without braces. Anything that
    // reads the audit may rely on this layout.
    EXPECT_EQ(viewModel->sanitizedWorkspaceAuditJSON(),
              QStringLiteral("[\n  {\n    \"id\" : \"") + id
                  + QStringLiteral("\",\n    \"name\" : \"Home Drive\",\n    \"preset\" : \"local\",\n"
                                   "    \"secretInKeychain\" : true,\n    \"uri\" : \"\\/srv\\/backup\"\n  },\n"
                                   "  {\n    \"id\" : \"")
                  + volumeID
                  + QStringLiteral("\",\n    \"name\" : \"Volume\",\n    \"preset\" : \"local\",\n"
                                   "    \"secretInKeychain\" : false,\n"
                                   "    \"uri\" : \"\\/media\\/ann\\/Backup\\/halvet\"\n  }\n]"));

    scripted->setWorkspace(workspaceOf({}, {}));
    await(viewModel->workspace().reloadWorkspace());
    // An empty workspace still gives a valid array, with an empty line between the brackets.
    EXPECT_EQ(viewModel->sanitizedWorkspaceAuditJSON(), QStringLiteral("[\n\n]"));
}

TEST_F(ExportsAndDiagnosticsTest, TheReportShowsTheNewestLogRecordsOrElseTheActivityLog)
{
    // Without the log file the report turns to the activity log, which is empty too. The two
    // filters then differ in their closing remark.
    QFile::remove(environment.diagnosticLogFile());
    EXPECT_EQ(withoutGenerationTime(viewModel->diagnosticReportText(false)),
              header(QStringLiteral("all"), 0) + QStringLiteral("# (No activity log entries recorded yet.)\n"));
    EXPECT_EQ(withoutGenerationTime(viewModel->diagnosticReportText(true)),
              header(QStringLiteral("warnings_and_errors_only"), 0)
                  + QStringLiteral("# (No warnings or backup errors recorded.)\n"));

    // The file holds records oldest first and one line that is no record. The filtered report must
    // drop that line and the INFO record, turn the order round and mask the recovery code.
    ResticTestRepository::writeFile(environment.diagnosticLogFile(),
              "2026-03-01T08:00:00.000Z [INFO] first\n"
              "not a record\n"
              "2026-03-01T09:00:00.000Z [WARN] second\n"
              "2026-03-01T10:00:00.000Z [ERROR] third with HALV-ABCD-EFGH-JKMN\n");
    const QDateTime at(QDate(2026, 3, 2), QTime(7, 30), Qt::UTC);
    // The clock is set before each entry because the entry takes its time from it: 07:28 for the
    // engine line written by the load below, then 07:29 and 07:30.
    environment.clock->set(at.addSecs(-120));
    await(viewModel->systemStatus().loadEngineInfo());
    ASSERT_EQ(viewModel->systemStatus().binaryInfo()->version, QStringLiteral("0.18.0"));
    SystemEnvironmentSnapshot withoutAccess;
    withoutAccess.hasFullDiskAccess = false;
    environment.systemGuard->setSnapshot(withoutAccess);
    // The changed snapshot reaches the report through this refresh; setting it on the guard is not
    // enough by itself.
    viewModel->systemStatus().refreshSystemSnapshot();
    const QString notGranted = QStringLiteral("# File Access: not_granted");
    EXPECT_EQ(withoutGenerationTime(viewModel->diagnosticReportText(true)),
              header(QStringLiteral("warnings_and_errors_only"), 2, QStringLiteral("0.18.0"))
                      .replace(QStringLiteral("# File Access: granted"), notGranted)
                  + QStringLiteral("2026-03-01T10:00:00.000Z [ERROR] third with HALV-••••-REDACTED\n"
                                   "2026-03-01T09:00:00.000Z [WARN] second\n"));

    // Without log records (the log file cannot be written), the activity log stands in, filtered
    // by the report.
    QFile::remove(environment.diagnosticLogFile());
    // A folder now occupies the log file's path, so the entries appended below cannot create the
    // file again and the report has to use the activity log.
    ASSERT_TRUE(QDir().mkpath(environment.diagnosticLogFile()));
    environment.clock->set(at.addSecs(-60));
    viewModel->activity().appendLog(ActivityLogEntry::Level::success, QStringLiteral("older"));
    environment.clock->set(at);
    viewModel->activity().appendLog(ActivityLogEntry::Level::warning, QStringLiteral("newest"));
    environment.systemGuard->setSnapshot(SystemEnvironmentSnapshot{});
    viewModel->systemStatus().refreshSystemSnapshot();
    // Three entries, newest first: the warning, the success and the line from loading the engine.
    // The success level is written as [OK].
    EXPECT_EQ(withoutGenerationTime(viewModel->diagnosticReportText(false)),
              header(QStringLiteral("all"), 3, QStringLiteral("0.18.0"))
                  + QStringLiteral("2026-03-02T07:30:00.000Z [WARN] newest\n"
                                   "2026-03-02T07:29:00.000Z [OK] older\n"
                                   "2026-03-02T07:28:00.000Z [OK] Verified restic v0.18.0 (x86_64)\n"));
    EXPECT_EQ(withoutGenerationTime(viewModel->diagnosticReportText(true)),
              header(QStringLiteral("warnings_and_errors_only"), 1, QStringLiteral("0.18.0"))
                  + QStringLiteral("2026-03-02T07:30:00.000Z [WARN] newest\n"));

    // Prepared now, built on another thread: the same report.
    const std::function<QString()> build = viewModel->prepareDiagnosticReport(true);
    viewModel->activity().appendLog(ActivityLogEntry::Level::error, QStringLiteral("after the report was prepared"));
    QString built;
    // The join makes the result complete before it is read, so the string needs no lock.
    std::thread([&] { built = build(); }).join();
    EXPECT_EQ(withoutGenerationTime(built), header(QStringLiteral("warnings_and_errors_only"), 1, QStringLiteral("0.18.0"))
                                                + QStringLiteral("2026-03-02T07:30:00.000Z [WARN] newest\n"));
}

TEST_F(ExportsAndDiagnosticsTest, TheExportedLogIsAPrivateFileReplacedWhole)
{
    // Cancelled: nothing written, nothing logged.
    await(viewModel->exportDiagnosticLogsWithPanel(false));
    // The panel was shown and left without an answer, so this covers a cancelled panel, not one
    // that was never opened.
    EXPECT_EQ(panels->saveRequests().size(), 1);
    EXPECT_EQ(panels->saveRequests().first().title, QStringLiteral("Export Redacted Diagnostic Logs"));
    EXPECT_EQ(panels->saveRequests().first().proposedFileName, QStringLiteral("halvet-diagnostics-redacted.log"));
    EXPECT_TRUE(viewModel->activity().activityLog().isEmpty());

    const QString destination = folder.filePath(QStringLiteral("shared log.txt"));
    // The older file is readable by others, with mode 0644. The export must replace both its
    // content and its mode, so keeping the old permissions would fail at the check for 0600.
    ResticTestRepository::writeFile(destination, "an older export, longer than the new one will be ...............................");
    ::chmod(QFile::encodeName(destination).constData(), 0644);
    panels->answerNext(destination);
    await(viewModel->exportDiagnosticLogsWithPanel(false));

    EXPECT_EQ(withoutGenerationTime(QString::fromUtf8(ResticTestRepository::readFile(destination))),
              header(QStringLiteral("all"), 0) + QStringLiteral("# (No activity log entries recorded yet.)\n"));
    EXPECT_EQ(modeOf(destination), 0600u);
    // Hidden files are listed as well, so a temporary file left beside the export would be found.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("shared log.txt")});
    ASSERT_EQ(viewModel->activity().activityLog().size(), 1);
    EXPECT_EQ(viewModel->activity().activityLog().first().level(), ActivityLogEntry::Level::info);
    // The log names the file without its folder, so the user's path does not enter the activity
    // log through this line.
    EXPECT_EQ(viewModel->activity().activityLog().first().message(),
              QStringLiteral("Exported redacted diagnostic logs to shared log.txt"));
    EXPECT_EQ(revealed, QList<QStringList>{{destination}});

    // A folder that is not there: the failure is reported and nothing else happens.
    panels->answerNext(folder.filePath(QStringLiteral("missing/x.log")));
    await(viewModel->exportDiagnosticLogsWithPanel(true));
    ASSERT_TRUE(viewModel->activity().activeErrorMessage());
    EXPECT_TRUE(viewModel->activity().activeErrorMessage()->startsWith(QStringLiteral("Cannot write ")));
    EXPECT_EQ(viewModel->activity().activityLog().first().level(), ActivityLogEntry::Level::error);
    EXPECT_EQ(revealed.size(), 1);
}

TEST_F(ExportsAndDiagnosticsTest, RevealingTheLogFileMakesItFirst)
{
    // Removed first, so that the file found below must come from the reveal itself. It is created
    // with mode 0600, as an exported report is, and its path is then handed to the file manager.
    QFile::remove(environment.diagnosticLogFile());
    viewModel->revealDiagnosticLogInFinder();
    EXPECT_TRUE(QFileInfo::exists(environment.diagnosticLogFile()));
    EXPECT_EQ(modeOf(environment.diagnosticLogFile()), 0600u);
    EXPECT_EQ(revealed, QList<QStringList>{{environment.diagnosticLogFile()}});
}

} // namespace
} // namespace halvet::test
