#include "Views/Components/DiagnosticLogsSheetState.h"
#include "Views/Components/ViewModelSheetStates.h"

#include "Support/Views/PartsOf.h"
#include "Support/EventLoopProbe.h"
#include "Support/ScriptedCoordinator.h"
#include "Support/ViewModelFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>

namespace halvet {
namespace {

// A report source that counts its builds and notes the thread each ran on. Like the view
// model's, its build work holds what it touches: it may outlive the sheet and the fake.
struct FakeReports
{
    struct Builds
    {
        std::atomic<int> count{0};
        std::atomic<bool> onGuiThread{false};
        QThread *guiThread = QThread::currentThread();
    };
    std::shared_ptr<Builds> shared = std::make_shared<Builds>();
    std::atomic<int> &builds = shared->count;
    std::atomic<bool> &builtOnGuiThread = shared->onGuiThread;
    QStringList copied;
    QList<bool> exported;
    int reveals = 0;
    int closes = 0;

    DiagnosticLogsSheetState::Actions actions()
    {
        return {
            [this](bool errorsOnly) {
                return std::function<QString()>([builds = shared, errorsOnly] {
                    if (QThread::currentThread() == builds->guiThread)
                        builds->onGuiThread = true;
                    const int build = ++builds->count;
                    return QStringLiteral("# Filter: %1 | build %2")
                        .arg(errorsOnly ? QStringLiteral("warnings_and_errors_only") : QStringLiteral("all"))
                        .arg(build);
                });
            },
            [this](const QString &report) { copied << report; },
            [this](bool errorsOnly) { exported << errorsOnly; },
            [this] { ++reveals; },
            [this] { ++closes; },
        };
    }
};

bool waitForReport(DiagnosticLogsSheetState &state)
{
    return QTest::qWaitFor([&] { return !state.isLoading(); }, 5000);
}

// The sheet used to rebuild its report, reading up to 10 MiB, on the GUI thread at every redraw:
// it now builds it on a worker, once per filter.
TEST(DiagnosticLogsSheetStateTest, BuildsTheReportOffTheGuiThreadOncePerFilter)
{
    FakeReports reports;
    DiagnosticLogsSheetState state;
    EXPECT_FALSE(state.errorsOnly());
    state.setActions(reports.actions());
    EXPECT_TRUE(state.isLoading());
    ASSERT_TRUE(waitForReport(state));
    EXPECT_EQ(state.reportText(), QStringLiteral("# Filter: all | build 1"));

    state.setErrorsOnly(true);
    ASSERT_TRUE(waitForReport(state));
    EXPECT_EQ(state.reportText(), QStringLiteral("# Filter: warnings_and_errors_only | build 2"));
    state.setErrorsOnly(false);
    EXPECT_FALSE(state.isLoading());
    EXPECT_EQ(state.reportText(), QStringLiteral("# Filter: all | build 1"));
    state.setErrorsOnly(true);
    // Known: shown at once, no build started.
    EXPECT_FALSE(state.isLoading());
    EXPECT_EQ(state.reportText(), QStringLiteral("# Filter: warnings_and_errors_only | build 2"));
    EXPECT_EQ(reports.builds, 2);
    EXPECT_FALSE(reports.builtOnGuiThread);
}

// Over the real view model and its log file: the sheet says it loads until its first report is
// there, and lines logged while it is open come into it, the report shown staying meanwhile.
TEST(DiagnosticLogsSheetStateTest, SaysItLoadsAndTakesInLinesLoggedWhileOpen)
{
    test::ViewModelEnvironment environment;
    auto viewModel = environment.makeViewModel(std::make_shared<test::ScriptedCoordinator>());
    viewModel->settings().setAppLanguage(AppLanguage::en);
    viewModel->activity().appendLog(ActivityLogEntry::Level::info, QStringLiteral("before the sheet opened"));
    std::unique_ptr<DiagnosticLogsSheetState> sheet(ViewModelSheetStates::makeDiagnosticLogs(
        test::partsOf<ViewModelSheetStates>(*viewModel), {}, nullptr));
    EXPECT_TRUE(sheet->isLoading());
    EXPECT_EQ(sheet->loadingText(), QStringLiteral("Loading the log…"));
    ASSERT_TRUE(waitForReport(*sheet));
    EXPECT_TRUE(sheet->reportText().contains(QStringLiteral("before the sheet opened")));

    const QMetaObject::Connection whileRebuilt = QObject::connect(
        sheet.get(), &DiagnosticLogsSheetState::reportChanged, [&] { EXPECT_FALSE(sheet->isLoading()); });
    viewModel->activity().appendLog(ActivityLogEntry::Level::info, QStringLiteral("logged while open"));
    viewModel->activity().appendLog(ActivityLogEntry::Level::error, QStringLiteral("an error while open"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->reportText().contains(QStringLiteral("an error while open")); }, 5000));
    EXPECT_TRUE(sheet->reportText().contains(QStringLiteral("logged while open")));
    EXPECT_TRUE(sheet->reportText().contains(QStringLiteral("before the sheet opened")));

    // The other filter, built once shown, has the lines too; a line logged meanwhile reaches it.
    QObject::disconnect(whileRebuilt);
    sheet->setErrorsOnly(true);
    viewModel->activity().appendLog(ActivityLogEntry::Level::warning, QStringLiteral("a warning on the other filter"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->reportText().contains(QStringLiteral("a warning on the other filter")); }, 5000));
    EXPECT_TRUE(sheet->reportText().contains(QStringLiteral("an error while open")));
    EXPECT_FALSE(sheet->reportText().contains(QStringLiteral("logged while open")));
    sheet->setErrorsOnly(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->reportText().contains(QStringLiteral("a warning on the other filter")); }, 5000));

    sheet->setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(sheet->loadingText(), QStringLiteral("正在读取日志…"));
}

TEST(DiagnosticLogsSheetStateTest, CopyTakesAFreshReportAndTheLabelHoldsUntilTheFilterChanges)
{
    FakeReports reports;
    DiagnosticLogsSheetState state;
    state.setActions(reports.actions());
    ASSERT_TRUE(waitForReport(state));
    EXPECT_EQ(state.copyText(), QStringLiteral("Copy Logs"));

    state.copyReport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.didCopy(); }, 5000));
    EXPECT_EQ(reports.copied, QStringList{QStringLiteral("# Filter: all | build 2")});
    EXPECT_EQ(state.copyText(), QStringLiteral("✓ Copied"));
    state.copyReport(); // a second copy keeps the label
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.copied.size() == 2; }, 5000));
    EXPECT_TRUE(state.didCopy());

    state.setErrorsOnly(true);
    EXPECT_FALSE(state.didCopy());
    state.setErrorsOnly(false); // switching back does not bring the copied label back
    EXPECT_FALSE(state.didCopy());
    EXPECT_FALSE(reports.builtOnGuiThread);

    state.setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(state.copyText(), QStringLiteral("复制全部日志"));
}

TEST(DiagnosticLogsSheetStateTest, ExportUsesTheFilterOfTheClickAndCloseOnlyCloses)
{
    FakeReports reports;
    DiagnosticLogsSheetState state;
    state.setActions(reports.actions());
    state.exportReport();
    state.setErrorsOnly(true);
    state.exportReport();
    state.revealLogFile();
    state.close();
    EXPECT_EQ(reports.exported, (QList<bool>{false, true}));
    EXPECT_EQ(reports.reveals, 1);
    EXPECT_EQ(reports.closes, 1);
}

TEST(DiagnosticLogsSheetStateTest, TextsInBothLanguages)
{
    DiagnosticLogsSheetState state;
    state.setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(state.title(), QStringLiteral("运行与备份错误诊断日志"));
    EXPECT_EQ(state.subtitle(), QStringLiteral("包含休眠唤醒调度、部分文件跳过警告（exit 3）与仓库锁/网络异常"));
    EXPECT_EQ(state.allEntriesText(), QStringLiteral("全部记录"));
    EXPECT_EQ(state.warningsAndErrorsText(), QStringLiteral("仅看异常与跳过"));
    EXPECT_EQ(state.redactionNotice(), QStringLiteral("所有仓库主密钥、密码、S3 Secret 与临时凭证路径均已自动脱敏（••••••••），可安全导出排查。"));
    EXPECT_EQ(state.revealText(), QStringLiteral("在文件管理器中定位日志文件"));
    EXPECT_EQ(state.exportText(), QStringLiteral("导出 .log 文件…"));
    EXPECT_EQ(state.closeText(), QStringLiteral("关闭"));
    state.setLanguage(AppLanguage::en);
    EXPECT_EQ(state.title(), QStringLiteral("Activity & Backup Error Logs"));
    EXPECT_EQ(state.subtitle(), QStringLiteral("Includes wake scheduling, skipped file warnings (exit 3), and lock/network errors"));
    EXPECT_EQ(state.allEntriesText(), QStringLiteral("All Entries"));
    EXPECT_EQ(state.warningsAndErrorsText(), QStringLiteral("Warnings & Errors"));
    EXPECT_EQ(state.redactionNotice(), QStringLiteral("All master keys, passwords, S3 secrets, and credential paths are automatically redacted (••••••••)."));
    EXPECT_EQ(state.revealText(), QStringLiteral("Reveal Log File"));
    EXPECT_EQ(state.exportText(), QStringLiteral("Export .log File…"));
    EXPECT_EQ(state.closeText(), QStringLiteral("Close"));
}

TEST(DiagnosticLogsSheetStateTest, ASheetClosedWhileItsReportIsBuiltDropsTheResult)
{
    FakeReports reports;
    auto state = std::make_unique<DiagnosticLogsSheetState>();
    state->setActions(reports.actions());
    state.reset();
    // The build ran; the result it posts finds no sheet and is dropped. No event tells when the
    // post left the worker: a short grace after the build.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.builds == 1; }, 5000));
    ASSERT_TRUE(test::drainPostedEvents());
    QTest::qWait(20);
    ASSERT_TRUE(test::drainPostedEvents());
    SUCCEED();
}

// At exit the sheet closes and the view model goes while a report still reads the log (here a
// log on a pipe, whose reading waits for the test). Closing the sheet does not wait for that
// work, and the work, once it goes on, still reads a live log store.
TEST(DiagnosticLogsSheetStateTest, AReportStillReadingTheLogOutlivesTheSheetAndTheViewModel)
{
    test::ViewModelEnvironment environment;
    const QByteArray log = QFile::encodeName(environment.diagnosticLogFile());
    ASSERT_EQ(mkfifo(log.constData(), 0600), 0);
    auto viewModel = environment.makeViewModel(std::make_shared<test::ScriptedCoordinator>());
    auto *sheet
        = ViewModelSheetStates::makeDiagnosticLogs(test::partsOf<ViewModelSheetStates>(*viewModel), {}, nullptr);

    // The report's reader has the log open and waits for its end.
    int writer = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (writer = open(log.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }, 10000));

    // Should closing the sheet wait for the reader, the pipe is closed after a bound, and the
    // test fails instead of hanging.
    std::mutex lock;
    std::condition_variable changed;
    bool closed = false;
    bool closeWaited = false;
    std::thread release([&] {
        std::unique_lock guard(lock);
        closeWaited = !changed.wait_for(guard, std::chrono::seconds(10), [&] { return closed; });
        ::close(writer);
    });
    delete sheet;
    {
        std::lock_guard guard(lock);
        closed = true;
    }
    changed.notify_all();
    viewModel.reset();
    release.join();
    EXPECT_FALSE(closeWaited);
    // The reader is done once nobody holds the pipe open for reading any more.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const int probe = open(log.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe >= 0)
            ::close(probe);
        return probe < 0 && errno == ENXIO;
    }, 10000));
}

} // namespace
} // namespace halvet
