#pragma once

#include "Localization/AppLanguage.h"
#include "Localization/LocalizedText.h"
#include "Views/Components/ViewWorkerThreads.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <functional>
#include <optional>

namespace halvet {

// The rules of the diagnostic-log sheet: the filter (all entries, or only warnings and errors),
// the copied label, the texts, and the redacted report itself. The report reads up to 10 MiB of
// log file, so it is built on a worker thread, once per filter and again whenever the log grows
// while the sheet is open (the report shown stays until the new one is there; one build at a time
// per filter, a growth meanwhile builds once more after it); the copy builds a fresh one the same
// way. Until the first report of a filter is there, the sheet says that it loads. The GUI thread
// never waits for it, not even when the sheet closes: the work holds everything it reads, and its
// report is then dropped.
class DiagnosticLogsSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window that shows the sheet gives it its state.")

    Q_PROPERTY(bool errorsOnly READ errorsOnly WRITE setErrorsOnly NOTIFY errorsOnlyChanged)
    Q_PROPERTY(bool didCopy READ didCopy NOTIFY didCopyChanged)
    Q_PROPERTY(QString reportText READ reportText NOTIFY reportChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY reportChanged)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY languageChanged)
    // Whether the sheet can export (the view model offers the export).
    Q_PROPERTY(bool exportAvailable READ exportAvailable NOTIFY reportChanged)

    Q_PROPERTY(QString title READ title NOTIFY languageChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY languageChanged)
    Q_PROPERTY(QString allEntriesText READ allEntriesText NOTIFY languageChanged)
    Q_PROPERTY(QString warningsAndErrorsText READ warningsAndErrorsText NOTIFY languageChanged)
    Q_PROPERTY(QString redactionNotice READ redactionNotice NOTIFY languageChanged)
    Q_PROPERTY(QString revealText READ revealText NOTIFY languageChanged)
    Q_PROPERTY(QString copyText READ copyText NOTIFY didCopyChanged)
    Q_PROPERTY(QString exportText READ exportText NOTIFY languageChanged)
    Q_PROPERTY(QString closeText READ closeText NOTIFY languageChanged)

public:
    struct Actions
    {
        // Called on the GUI thread: takes what the report needs from the view model and returns the
        // work that builds the report; that work then runs on a worker thread and may outlive the
        // sheet and the view model, so it holds (or copies) everything it reads.
        std::function<std::function<QString()>(bool errorsOnly)> prepareReport;
        std::function<void(const QString &report)> copyToClipboard; // not marked sensitive
        std::function<void(bool errorsOnly)> exportReport;          // asks where, builds, writes
        std::function<void()> revealLogFile;
        std::function<void()> close;
    };

    explicit DiagnosticLogsSheetState(QObject *parent = nullptr);
    ~DiagnosticLogsSheetState() override;

    void setLanguage(AppLanguage language);
    // Also starts building the report of the current filter.
    void setActions(Actions actions);

    bool errorsOnly() const { return m_errorsOnly; }
    void setErrorsOnly(bool errorsOnly);
    bool didCopy() const { return m_didCopy; }
    QString reportText() const;
    bool isLoading() const { return !m_reports[m_errorsOnly].has_value(); }
    bool exportAvailable() const { return bool(m_actions.exportReport); }

    QString title() const;
    QString subtitle() const;
    QString allEntriesText() const;
    QString warningsAndErrorsText() const;
    QString redactionNotice() const;
    QString revealText() const;
    QString copyText() const;
    QString exportText() const;
    QString closeText() const;
    QString loadingText() const;

    // The log grew: the reports are built again, the shown one at once.
    void refresh();

    Q_INVOKABLE void copyReport();
    Q_INVOKABLE void exportReport();
    Q_INVOKABLE void revealLogFile();
    Q_INVOKABLE void close();

signals:
    void errorsOnlyChanged();
    void didCopyChanged();
    void reportChanged();
    void languageChanged();

private:
    // Builds the report of `errorsOnly` on a worker and hands it to `deliver` on the GUI thread.
    void buildReport(bool errorsOnly, std::function<void(DiagnosticLogsSheetState &, const QString &)> deliver);
    void loadReport(bool errorsOnly);
    LocalizedText text{[this] { return m_language; }};

    AppLanguage m_language = AppLanguage::en;
    Actions m_actions;
    bool m_errorsOnly = false;
    bool m_didCopy = false;
    std::array<std::optional<QString>, 2> m_reports; // by errorsOnly
    std::array<bool, 2> m_loading{false, false};
    // The report is older than the log: built again when next shown.
    std::array<bool, 2> m_stale{false, false};
    ViewWorkerThreads m_workers;
};

} // namespace halvet
