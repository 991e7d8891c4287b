/*
 * Keeps one log report per filter and lets a worker thread build it, while the state itself is
 * changed on the GUI thread. setActions comes first: it supplies the builder and starts the first
 * load. loadReport decides whether a build is needed, buildReport runs it, and the delivered
 * report is stored and announced. refresh marks both reports as outdated, which leads through the
 * same path again.
 */
#include "DiagnosticLogsSheetState.h"

#include <QPointer>

namespace halvet {

DiagnosticLogsSheetState::DiagnosticLogsSheetState(QObject *parent)
    : QObject(parent)
{
}

DiagnosticLogsSheetState::~DiagnosticLogsSheetState() = default;

void DiagnosticLogsSheetState::setLanguage(AppLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    emit languageChanged();
    // copyText is announced by didCopyChanged and not by languageChanged, so without this signal
    // the copy button would keep its old language.
    emit didCopyChanged();
}

void DiagnosticLogsSheetState::setActions(Actions actions)
{
    m_actions = std::move(actions);
    loadReport(m_errorsOnly);
}

void DiagnosticLogsSheetState::setErrorsOnly(bool errorsOnly)
{
    if (errorsOnly == m_errorsOnly)
        return;
    m_errorsOnly = errorsOnly;
    emit errorsOnlyChanged();
    // The copied label speaks of the filter shown when the copy was made, so it is cleared when
    // the filter changes.
    if (m_didCopy) {
        m_didCopy = false;
        emit didCopyChanged();
    }
    loadReport(errorsOnly);
    // reportText and loading now read the other filter's slot. They have to be announced here,
    // because the load may have nothing to build or may deliver only later.
    emit reportChanged();
}

QString DiagnosticLogsSheetState::reportText() const
{
    // The flag serves as the index: 0 for all entries, 1 for warnings and errors. A report not yet
    // built gives an empty text, and isLoading tells that apart from a log that is empty.
    return m_reports[m_errorsOnly].value_or(QString());
}

void DiagnosticLogsSheetState::buildReport(bool errorsOnly, std::function<void(DiagnosticLogsSheetState &, const QString &)> deliver)
{
    if (!m_actions.prepareReport)
        return;
    // prepareReport runs here, on the GUI thread; only the function it returns goes to the worker.
    std::function<QString()> build = m_actions.prepareReport(errorsOnly);
    if (!build)
        return;
    // The worker only passes this guard on and never reads through it. The state is touched again
    // in deliver, which receives it as self.
    QPointer<DiagnosticLogsSheetState> guard(this);
    m_workers->start([build = std::move(build), guard, deliver = std::move(deliver)](std::stop_token) {
        QString report = build();
        WorkerThreads::post(guard, [deliver, report = std::move(report)](DiagnosticLogsSheetState &self) { deliver(self, report); });
    });
}

void DiagnosticLogsSheetState::loadReport(bool errorsOnly)
{
    // A build that runs already is followed by another when the log grew meanwhile.
    if (m_loading[errorsOnly] || (m_reports[errorsOnly] && !m_stale[errorsOnly]))
        return;
    m_loading[errorsOnly] = true;
    // Cleared before the build starts, not when it ends: a refresh during the build sets it again,
    // and the loadReport call at delivery then builds once more. Clearing it at delivery would
    // lose that growth of the log.
    m_stale[errorsOnly] = false;
    buildReport(errorsOnly, [errorsOnly](DiagnosticLogsSheetState &self, const QString &report) {
        self.m_loading[errorsOnly] = false;
        self.m_reports[errorsOnly] = report;
        // The report is stored even if the filter changed meanwhile, so switching back can show it
        // at once. No signal is needed for a report that is not on show.
        if (self.m_errorsOnly != errorsOnly)
            return;
        emit self.reportChanged();
        self.loadReport(errorsOnly);
    });
}

void DiagnosticLogsSheetState::refresh()
{
    // Both reports are outdated, but only the shown one is built now. The other waits until
    // setErrorsOnly selects its filter.
    m_stale = {true, true};
    loadReport(m_errorsOnly);
}

QString DiagnosticLogsSheetState::title() const
{
    return text("运行与备份错误诊断日志", "Activity & Backup Error Logs");
}

QString DiagnosticLogsSheetState::subtitle() const
{
    return text("包含休眠唤醒调度、部分文件跳过警告（exit 3）与仓库锁/网络异常",
                "Includes wake scheduling, skipped file warnings (exit 3), and lock/network errors");
}

QString DiagnosticLogsSheetState::allEntriesText() const
{
    return text("全部记录", "All Entries");
}

QString DiagnosticLogsSheetState::warningsAndErrorsText() const
{
    return text("仅看异常与跳过", "Warnings & Errors");
}

QString DiagnosticLogsSheetState::redactionNotice() const
{
    return text("所有仓库主密钥、密码、S3 Secret 与临时凭证路径均已自动脱敏（••••••••），可安全导出排查。",
                "All master keys, passwords, S3 secrets, and credential paths are automatically redacted (••••••••).");
}

QString DiagnosticLogsSheetState::revealText() const
{
    return text("在文件管理器中定位日志文件", "Reveal Log File");
}

QString DiagnosticLogsSheetState::copyText() const
{
    return m_didCopy ? text("✓ 已复制", "✓ Copied") : text("复制全部日志", "Copy Logs");
}

QString DiagnosticLogsSheetState::exportText() const
{
    return text("导出 .log 文件…", "Export .log File…");
}

QString DiagnosticLogsSheetState::closeText() const
{
    return text("关闭", "Close");
}

QString DiagnosticLogsSheetState::loadingText() const
{
    return text("正在读取日志…", "Loading the log…");
}

void DiagnosticLogsSheetState::copyReport()
{
    // A fresh report, so the copy holds what was logged since the sheet opened.
    const bool errorsOnly = m_errorsOnly;
    buildReport(errorsOnly, [errorsOnly](DiagnosticLogsSheetState &self, const QString &report) {
        if (self.m_actions.copyToClipboard)
            self.m_actions.copyToClipboard(report);
        // The clipboard gets the report of the filter that was active at the click. The label
        // changes only if that filter is still shown, or it would claim a copy of the other one.
        if (self.m_errorsOnly == errorsOnly && !self.m_didCopy) {
            self.m_didCopy = true;
            emit self.didCopyChanged();
        }
    });
}

void DiagnosticLogsSheetState::exportReport()
{
    if (m_actions.exportReport)
        m_actions.exportReport(m_errorsOnly);
}

void DiagnosticLogsSheetState::revealLogFile()
{
    if (m_actions.revealLogFile)
        m_actions.revealLogFile();
}

void DiagnosticLogsSheetState::close()
{
    if (m_actions.close)
        m_actions.close();
}

} // namespace halvet
