/*
 * Turns the inputs last given to setInputs into the page buttons, the pause card's texts and
 * colours, and the one open sheet. Clicks on a page or the pause button only call the injected
 * actions; the display moves when new inputs arrive. The sheet alone is held and changed here.
 * Pause state is worked out from the clock on each read, and a single-shot timer emits changed
 * when the pause runs out.
 */
#include "SettingsWindowState.h"

#include "Views/Style/Theme.h"

#include <QVariantMap>
#include <algorithm>

namespace halvet {

SettingsWindowState::SettingsWindowState(QObject *parent)
    : QObject(parent)
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    m_pauseEndTimer.setSingleShot(true);
    connect(&m_pauseEndTimer, &QTimer::timeout, this, [this] {
        // A timer may fire a little early; wait out the rest rather than show "Running" too soon.
        schedulePauseEnd();
        emit changed();
    });
    // The page rows and the pause dot carry theme colours, so a new palette makes their values
    // stale although no input changed.
    connect(Theme::shared(), &Theme::colorsChanged, this, &SettingsWindowState::changed);
}

QString SettingsWindowState::rawValue(Sheet sheet)
{
    switch (sheet) {
    case Sheet::fdaGuide:
        return QStringLiteral("fdaGuide");
    case Sheet::openSourceLicense:
        return QStringLiteral("openSourceLicense");
    case Sheet::diagnosticLogs:
        return QStringLiteral("diagnosticLogs");
    case Sheet::configAudit:
        return QStringLiteral("configAudit");
    }
    return {};
}

std::optional<SettingsWindowState::Sheet> SettingsWindowState::sheetFromRaw(const QString &raw)
{
    // A new sheet must join this list as well as rawValue; otherwise its name finds no match and
    // openSheet closes the open sheet instead.
    for (Sheet sheet : {Sheet::fdaGuide, Sheet::openSourceLicense, Sheet::diagnosticLogs, Sheet::configAudit}) {
        if (rawValue(sheet) == raw)
            return sheet;
    }
    return std::nullopt;
}

void SettingsWindowState::setInputs(Inputs inputs)
{
    // Stored before the timer is set, because schedulePauseEnd reads the new pause end from here.
    m_inputs = std::move(inputs);
    schedulePauseEnd();
    emit changed();
}

void SettingsWindowState::setNow(std::function<QDateTime()> now)
{
    m_now = std::move(now);
    schedulePauseEnd();
    emit changed();
}

QVariantList SettingsWindowState::pages() const
{
    const ThemePalette &palette = Theme::shared()->palette();
    QVariantList pages;
    for (const SettingsTab &tab : SettingsTab::allCases()) {
        const bool selected = tab == m_inputs.settingsTab;
        const ThemePalette::SidebarRowColors colors = palette.sidebarRow(selected);
        pages.append(QVariantMap{
            {QStringLiteral("id"), tab.id()},
            {QStringLiteral("title"), tab.title(m_inputs.language)},
            {QStringLiteral("symbol"), tab.systemImage()},
            {QStringLiteral("selected"), selected},
            {QStringLiteral("background"), colors.background},
            {QStringLiteral("foreground"), colors.title},
            {QStringLiteral("dividerBefore"), tab == SettingsTab::about},
        });
    }
    return pages;
}

QString SettingsWindowState::windowTitle() const
{
    return text("设置", "Settings");
}

bool SettingsWindowState::isPaused() const
{
    // The end itself no longer counts as paused: a pause until 12:00:00.000 reads as running at
    // exactly that time.
    return m_inputs.schedulerPausedUntil && *m_inputs.schedulerPausedUntil > m_now();
}

QColor SettingsWindowState::pauseDotColor() const
{
    return isPaused() ? Theme::shared()->orange() : Theme::shared()->green();
}

QString SettingsWindowState::pauseText() const
{
    return isPaused() ? text("调度已暂停", "Paused") : text("守护运行中", "Running");
}

QString SettingsWindowState::pauseSymbol() const
{
    return isPaused() ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
}

QString SettingsWindowState::pauseToolTip() const
{
    return text("暂停或恢复定时调度", "Pause / Resume schedule");
}

std::optional<QDateTime> SettingsWindowState::pendingRefreshAt() const
{
    if (!m_pauseEndTimer.isActive() || !isPaused())
        return std::nullopt;
    // Gives the end of the pause, not the timer's next firing: in a 30-day pause the timer first
    // fires after 24 days, but this names day 30.
    return m_inputs.schedulerPausedUntil;
}

void SettingsWindowState::schedulePauseEnd()
{
    m_pauseEndTimer.stop();
    if (!isPaused())
        return;
    // The clock is read again after isPaused, so the rest may already be zero or less; the clamp
    // then waits 1 ms. The added millisecond lands past the end. With 30 days left, the timer runs
    // 24 days, then its handler arms it for the other 6.
    const qint64 remaining = m_now().msecsTo(*m_inputs.schedulerPausedUntil);
    // QTimer takes an int; a pause of more than 24 days re-arms on the way.
    m_pauseEndTimer.start(int(std::clamp<qint64>(remaining + 1, 1, 24LL * 24 * 3600 * 1000)));
}

void SettingsWindowState::selectPage(const QString &id)
{
    const auto tab = SettingsTab::fromRawValue(id);
    if (!tab || *tab == m_inputs.settingsTab)
        return;
    if (m_actions.setSettingsTab)
        m_actions.setSettingsTab(*tab);
}

void SettingsWindowState::togglePause()
{
    if (m_actions.toggleQuickPause)
        m_actions.toggleQuickPause();
}

void SettingsWindowState::openSheet(const QString &raw)
{
    const auto sheet = sheetFromRaw(raw);
    if (!sheet) {
        closeSheet();
        return;
    }
    openSheet(*sheet);
}

void SettingsWindowState::openSheet(Sheet sheet)
{
    if (m_sheet == sheet)
        return;
    // Replaces an open sheet directly, with one signal and no closed state in between.
    m_sheet = sheet;
    emit activeSheetChanged();
}

void SettingsWindowState::closeSheet()
{
    if (!m_sheet)
        return;
    m_sheet.reset();
    emit activeSheetChanged();
}

} // namespace halvet
