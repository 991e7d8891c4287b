#pragma once

#include "Localization/AppAppearance.h"
#include "Localization/AppLanguage.h"
#include "Localization/LocalizedText.h"
#include "ViewModels/SettingsTab.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace halvet {

// The rules of the settings window's frame: the page buttons and the selected page's title, the
// scheduler card (running or paused, with its pause and resume button) and the one sheet the
// window shows at a time. The card turns back to running by itself when the pause ends.
class SettingsWindowState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings window gives its frame a state.")

    // One map per page: id, title, symbol, selected, background and foreground (the colours of a
    // sidebar row); a divider stands before "about".
    Q_PROPERTY(QVariantList pages READ pages NOTIFY changed)
    Q_PROPERTY(QString selectedPage READ selectedPage NOTIFY changed)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY changed)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY changed)

    Q_PROPERTY(bool isPaused READ isPaused NOTIFY changed)
    Q_PROPERTY(QColor pauseDotColor READ pauseDotColor NOTIFY changed)
    Q_PROPERTY(QString pauseText READ pauseText NOTIFY changed)
    Q_PROPERTY(QString pauseSymbol READ pauseSymbol NOTIFY changed)
    Q_PROPERTY(QString pauseToolTip READ pauseToolTip NOTIFY changed)

    // "" while no sheet is open, else "fdaGuide", "openSourceLicense", "diagnosticLogs" or "configAudit".
    Q_PROPERTY(QString activeSheet READ activeSheet NOTIFY activeSheetChanged)
    // The sheets' own appearance: "system", "light" or "dark".
    Q_PROPERTY(QString sheetAppearance READ sheetAppearance NOTIFY changed)

public:
    enum class Sheet { fdaGuide, openSourceLicense, diagnosticLogs, configAudit };

    struct Inputs
    {
        AppLanguage language = AppLanguage::en;
        AppAppearance appearance = AppAppearance::system;
        SettingsTab settingsTab = SettingsTab::general;
        std::optional<QDateTime> schedulerPausedUntil;

        bool operator==(const Inputs &) const = default;
    };
    struct Actions
    {
        std::function<void(SettingsTab)> setSettingsTab;
        std::function<void()> toggleQuickPause;
    };

    static QString rawValue(Sheet sheet);
    static std::optional<Sheet> sheetFromRaw(const QString &raw);

    explicit SettingsWindowState(QObject *parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    void setActions(Actions actions) { m_actions = std::move(actions); }
    // The current time; the system clock unless a test sets another.
    void setNow(std::function<QDateTime()> now);

    QVariantList pages() const;
    QString selectedPage() const { return m_inputs.settingsTab.id(); }
    QString pageTitle() const { return m_inputs.settingsTab.title(m_inputs.language); }
    QString windowTitle() const;

    bool isPaused() const;
    QColor pauseDotColor() const;
    QString pauseText() const;
    QString pauseSymbol() const;
    QString pauseToolTip() const;

    std::optional<Sheet> sheet() const { return m_sheet; }
    QString activeSheet() const { return m_sheet ? rawValue(*m_sheet) : QString(); }
    QString sheetAppearance() const { return halvet::rawValue(m_inputs.appearance); }
    // When the pause card next turns by itself; nullopt while nothing is pending.
    std::optional<QDateTime> pendingRefreshAt() const;

    // Selects a page; the selected page's own button changes nothing.
    Q_INVOKABLE void selectPage(const QString &id);
    Q_INVOKABLE void togglePause();
    // Opens the sheet of that raw value; a name of no sheet closes any open one.
    Q_INVOKABLE void openSheet(const QString &raw);
    void openSheet(Sheet sheet);
    // Every way a sheet closes ends here.
    Q_INVOKABLE void closeSheet();

signals:
    void changed();
    void activeSheetChanged();

private:
    LocalizedText text{[this] { return m_inputs.language; }};
    void schedulePauseEnd();

    Inputs m_inputs;
    Actions m_actions;
    std::optional<Sheet> m_sheet;
    std::function<QDateTime()> m_now;
    QTimer m_pauseEndTimer;
};

} // namespace halvet
