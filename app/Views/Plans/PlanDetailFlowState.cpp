/*
 * Prepares the plan page's view of the way from source folders to target locations: labels, source
 * rows and one card per target. Labels are computed when read, while rows and cards are kept as
 * lists of finished values and rebuilt on flowInputsChanged, on path probe updates for the rows
 * and on new theme colours for the cards. A rebuild that yields an equal list ends without a
 * signal. Each card carries its location's ID and an action name, the values that the click
 * methods take and turn into calls of the page's callbacks.
 */
#include "PlanDetailFlowState.h"

#include "Views/Components/BackupFailureTexts.h"
#include "Views/Components/PathProbeCache.h"
#include "PlanDetailViewState.h"
#include "Views/Components/LocationStatusPresentation.h"
#include "Views/Components/RepositoryAddress.h"
#include "Views/Style/StatusTint.h"
#include "Engine/SSHFailureReason.h"
#include "Storage/RepositoryBackend.h"
#include "Views/Style/Theme.h"

#include <QVariantMap>

namespace halvet {

namespace {

// Reads the palette at the moment of the call, so a colour stored from here does not follow the
// theme; whatever holds one has to be rebuilt when the theme changes.
QColor tinted(StatusTint tint, qreal opacity = 1.0)
{
    return Theme::alpha(statusColor(tint, Theme::shared()->palette()), opacity);
}

} // namespace

// The card model is a child of this object and is made with "id", the entry that card() fills with
// the location's UUID. Nothing is loaded here; the refresh methods connected below do that.
PlanDetailFlowState::PlanDetailFlowState(PlanDetailViewState *page)
    : QObject(page)
    , m_page(page)
    , m_cardModel(new VariantRowsModel(QStringLiteral("id"), this))
{
    // Qt calls slots in the order they were connected, so changed goes out before the rows and
    // cards are rebuilt. A handler that needs those has to wait for sourceRowsChanged or
    // cardsChanged.
    connect(page, &PlanDetailViewState::flowInputsChanged, this, &PlanDetailFlowState::changed);
    connect(page, &PlanDetailViewState::flowInputsChanged, this, &PlanDetailFlowState::refreshSourceRows);
    connect(page, &PlanDetailViewState::flowInputsChanged, this, &PlanDetailFlowState::refreshCards);
    // Probe results arrive on the cache's own signal, without a change of the flow inputs, so the
    // rows are read again here too.
    connect(&page->pathProbes(), &PathProbeCache::updated, this, &PlanDetailFlowState::refreshSourceRows);
    // Cards hold finished colours from tinted(), so they have to be built again for a new palette.
    connect(Theme::shared(), &Theme::colorsChanged, this, &PlanDetailFlowState::refreshCards);
}

QString PlanDetailFlowState::sourcesTitle() const
{
    return m_page->text("备份源目录", "Source Folders");
}

QString PlanDetailFlowState::sourceCountText() const
{
    const qint64 count = m_page->plan().sourcePaths.size();
    return localized(m_page->inputs().language, QString::number(count) + QStringLiteral(" 项"),
                     englishCount(count, QStringLiteral("item"), QStringLiteral("items")));
}

QString PlanDetailFlowState::noSourcesText() const
{
    return m_page->text("尚未添加源路径，点击右上角「编辑计划…」添加文件夹或配置文件。",
                        "No sources added yet. Click 'Edit Plan…' to add folders or config files.");
}

QString PlanDetailFlowState::noDestinationsText() const
{
    return m_page->text("尚未选择目标存储位置，点击「+ 添加多副本位置」选择备份写入的位置。",
                        "No target locations yet. Click '+ Add Copy' to choose where this plan backs up.");
}

// With developer excludes off the text is "Custom exclusions" whatever the size limit. With them
// on, a maxFileSizeGB of 0 gives "Dev caches filter active" and 2 gives "Dev caches & size filter
// active".
QString PlanDetailFlowState::exclusionSummary() const
{
    // Cloud placeholders are not named: Linux has none to skip (CloudPlaceholderSwitch). Only a
    // size limit that is set is named.
    const BackupPlan &plan = m_page->plan();
    if (!plan.useDeveloperExcludes)
        return m_page->text("自定义过滤规则", "Custom exclusions");
    return plan.maxFileSizeGB > 0 ? m_page->text("已启用开发缓存与大文件过滤", "Dev caches & size filter active")
                                  : m_page->text("已启用开发缓存过滤", "Dev caches filter active");
}

QString PlanDetailFlowState::excludesText() const
{
    return m_page->text("排除规则 →", "Excludes →");
}

QString PlanDetailFlowState::targetsTitle() const
{
    return m_page->text("目标存储位置", "Target Locations");
}

QString PlanDetailFlowState::addCopyText() const
{
    return m_page->text("+ 添加多副本位置", "+ Add Copy");
}

QString PlanDetailFlowState::inspectText() const
{
    return m_page->text("详情与校验", "Inspect");
}

QString PlanDetailFlowState::restoreText() const
{
    return m_page->text("浏览与恢复 →", "Restore →");
}

void PlanDetailFlowState::editExcludes()
{
    if (m_page->hasPlan() && m_page->actions().openEditPlanEditor)
        m_page->actions().openEditPlanEditor(PlanEditorTab::excludes);
}

// A copy is a further destination of the plan, so this opens the same editor as editExcludes(), on
// another tab.
void PlanDetailFlowState::addCopy()
{
    if (m_page->hasPlan() && m_page->actions().openEditPlanEditor)
        m_page->actions().openEditPlanEditor(PlanEditorTab::destinations);
}

// Takes the "id" text of a card. QUuid reads it with or without braces; text it cannot parse
// becomes a null UUID, which is passed on as it is.
void PlanDetailFlowState::inspect(const QString &locationID)
{
    if (m_page->actions().selectLocation)
        m_page->actions().selectLocation(QUuid(locationID));
}

void PlanDetailFlowState::restore(const QString &locationID)
{
    if (m_page->actions().openRestoreBrowser)
        m_page->actions().openRestoreBrowser(QUuid(locationID));
}

// The host key form of the sheet is used only for a connection error whose message asks for a
// probe. Every other case, including an ID that the loop does not find, ends in the plain form.
void PlanDetailFlowState::editLocation(const QString &locationID)
{
    if (!m_page->actions().openSheet)
        return;
    const QUuid id(locationID);
    // A host key not known or changed: the sheet opens with the server's key being probed.
    for (const RepositoryProfile &location : m_page->inputs().repositories) {
        const LocationConnectionStatus status = m_page->connectionStatus(location);
        // card() applies the same test to choose the "Probe Host Key…" label, so change both
        // together or the button and the sheet disagree.
        if (location.id == id && status.kind() == LocationConnectionStatus::Kind::connectionError
            && SSHFailureReason::asksForHostKeyProbe(status.message())) {
            m_page->actions().openSheet(ActiveSheet::editLocationProbingHostKey(id));
            return;
        }
    }
    m_page->actions().openSheet(ActiveSheet::editLocation(id));
}

// Takes the "action" entry of a card. "backup" starts a backup, and startBackup takes no location,
// so the ID plays no part there; any other name, such as "credentials" or "connection", opens the
// edit sheet.
void PlanDetailFlowState::fix(const QString &locationID, const QString &action)
{
    if (action == QLatin1String("backup")) {
        if (m_page->actions().startBackup)
            m_page->actions().startBackup();
        // Returns even without a callback, so a click on the backup action does not end in the
        // edit sheet.
        return;
    }
    editLocation(locationID);
}

void PlanDetailFlowState::refreshSourceRows()
{
    const QVariantList rows = m_page->pathProbes().sourceRows(m_page->plan().sourcePaths, m_page->inputs().language);
    // An equal list stops here, so the view is not told to redo its rows for a change that did not
    // touch them.
    if (rows == m_sourceRows)
        return;
    m_sourceRows = rows;
    emit sourceRowsChanged();
}

// Starts from entries that suit a healthy location, then lets the status override them. pillText,
// footerText, footerColor and action have no default, so each case has to set all four; a new kind
// that misses one leaves the card without it.
QVariantMap PlanDetailFlowState::card(const RepositoryProfile &location) const
{
    using Kind = LocationConnectionStatus::Kind;
    const LocationConnectionStatus status = m_page->connectionStatus(location);
    QVariantMap card{
        {QStringLiteral("id"), location.id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("name"), location.name},
        {QStringLiteral("preset"), rawValue(location.backend.preset())},
        {QStringLiteral("subtitle"), RepositoryAddress::of(location.backend)},
        {QStringLiteral("subtitleMonospaced"), true},
        {QStringLiteral("subtitleColor"), tinted(StatusTint::secondary)},
        {QStringLiteral("pillFilled"), true},
        {QStringLiteral("pillOutlined"), false},
        {QStringLiteral("borderColor"), tinted(StatusTint::primary, 0.09)},
        {QStringLiteral("opacity"), 1.0},
        {QStringLiteral("footerMonospaced"), false},
        {QStringLiteral("actionText"), QString()},
    };
    // The plan's own newest snapshot here (the location's newest may be another plan's), as the
    // footer's text; false when there is none.
    const auto showLatestSnapshot = [&] {
        // constFind() adds no entry for a plan without a snapshot here. The ID is cut to 8
        // characters, so 4f9a1c27be03 shows as "Latest 4f9a1c27". When this returns false no
        // footer text was written, and the caller has to supply one.
        const auto own = location.lastSnapshotIDByPlan.constFind(m_page->plan().id);
        if (own == location.lastSnapshotIDByPlan.cend())
            return false;
        card[QStringLiteral("footerText")] = m_page->text("最新快照", "Latest") + QLatin1Char(' ') + own->left(8);
        card[QStringLiteral("footerMonospaced")] = true;
        return true;
    };
    // Green remains for a connected location alone; the other cases replace it.
    StatusTint tint = StatusTint::green;
    switch (status.kind()) {
    case Kind::connected:
    case Kind::unmounted:
        if (status.kind() == Kind::connected) {
            // The pill goes by the location's newest snapshot, the footer by this plan's own. A
            // location used only by another plan thus reads "Connected" above a footer of "Ready".
            card[QStringLiteral("pillText")] = location.lastSnapshotID ? m_page->text("已连接", "Connected")
                                                                       : m_page->text("已就绪", "Ready");
        } else {
            // Dimmed: its explanations take the colour that still reads once faded.
            tint = StatusTint::dimmedSecondary;
            card[QStringLiteral("pillText")] = m_page->text("磁盘未连接", "Disk Not Connected");
            card[QStringLiteral("pillFilled")] = false;
            card[QStringLiteral("pillOutlined")] = true;
            card[QStringLiteral("opacity")] = 0.85;
            card[QStringLiteral("subtitleColor")] = tinted(tint);
            // A hint on when backups happen takes the place of the address, so the monospaced
            // setting meant for addresses is switched off after it.
            card[QStringLiteral("subtitle")] = location.autoBackupOnMount
                ? m_page->text("接入移动硬盘时自动备份", "Auto-backup on mount")
                : m_page->text("已连接时可手动或定时备份", "Manual or scheduled when mounted");
            card[QStringLiteral("subtitleMonospaced")] = false;
        }
        if (!showLatestSnapshot())
            card[QStringLiteral("footerText")] = m_page->text("就绪", "Ready");
        // Copied only after the unmounted branch has had its chance to replace subtitleColor;
        // taken earlier, the footer of an unmounted disk would not be dimmed.
        card[QStringLiteral("footerColor")] = card[QStringLiteral("subtitleColor")];
        card[QStringLiteral("action")] = QStringLiteral("inspect");
        break;
    case Kind::credentialsIncomplete:
        tint = StatusTint::orange;
        card[QStringLiteral("pillText")] = m_page->text("待补填密钥", "Credentials Needed");
        card[QStringLiteral("borderColor")] = tinted(StatusTint::orange, 0.35);
        card[QStringLiteral("footerText")] = m_page->text("密钥环缺少完整访问密钥", "Missing secret key in keyring");
        card[QStringLiteral("footerColor")] = tinted(StatusTint::orange);
        card[QStringLiteral("action")] = QStringLiteral("credentials");
        card[QStringLiteral("actionText")] = m_page->text("补填密钥…", "Complete Credentials…");
        break;
    case Kind::connectionError:
        tint = StatusTint::red;
        card[QStringLiteral("pillText")] = m_page->text("连接异常", "Connection Error");
        card[QStringLiteral("borderColor")] = tinted(StatusTint::red, 0.35);
        card[QStringLiteral("footerText")] = status.message();
        card[QStringLiteral("footerColor")] = tinted(StatusTint::red);
        card[QStringLiteral("action")] = QStringLiteral("connection");
        card[QStringLiteral("actionText")] = SSHFailureReason::asksForHostKeyProbe(status.message())
            ? m_page->text("探测主机密钥…", "Probe Host Key…")
            : m_page->text("检查连接…", "Edit Connection…");
        break;
    case Kind::repositoryLocked:
        // The plan's banner offers the unlock and shows restic's words; the location itself is
        // reachable, and its pill says what holds it back, once.
        tint = StatusTint::orange;
        card[QStringLiteral("pillText")] = m_page->text("仓库已锁定", "Repository Locked");
        card[QStringLiteral("borderColor")] = tinted(StatusTint::orange, 0.35);
        card[QStringLiteral("footerText")] = QString();
        card[QStringLiteral("footerColor")] = tinted(StatusTint::orange);
        card[QStringLiteral("action")] = QStringLiteral("inspect");
        break;
    case Kind::serverNotAnswering:
        // While the running backup's retries find its server silent: the pill says so, the
        // footer gives restic's reason.
        tint = StatusTint::orange;
        card[QStringLiteral("pillText")] = LocationStatusPresentation::of(status, m_page->inputs().language).text;
        card[QStringLiteral("borderColor")] = tinted(StatusTint::orange, 0.35);
        card[QStringLiteral("footerText")] = status.message();
        card[QStringLiteral("footerColor")] = tinted(StatusTint::orange);
        card[QStringLiteral("footerMonospaced")] = true;
        // Nothing to mend here: the location's page tells the retries, its snapshots stay readable.
        card[QStringLiteral("action")] = QStringLiteral("inspect");
        break;
    case Kind::backupFailed: {
        // The plan's own last backup here failed: its cause, restic's words and the one action.
        const AppLanguage language = m_page->inputs().language;
        tint = StatusTint::red;
        // Pill, footer and action all derive from the one failure value, so they speak of the same
        // cause.
        card[QStringLiteral("pillText")] = BackupFailureTexts::status(status.failure(), language);
        card[QStringLiteral("borderColor")] = tinted(StatusTint::red, 0.35);
        card[QStringLiteral("footerText")] = BackupFailureTexts::detail(
            status.failure(), status.message(), location.name, RepositoryAddress::of(location.backend), language);
        card[QStringLiteral("footerColor")] = tinted(StatusTint::red);
        switch (BackupFailureTexts::action(status.failure())) {
        case BackupFailureTexts::Action::editConnection:
            card[QStringLiteral("action")] = QStringLiteral("connection");
            card[QStringLiteral("actionText")] = m_page->text("检查连接…", "Edit Connection…");
            break;
        case BackupFailureTexts::Action::backUpNow:
            card[QStringLiteral("action")] = QStringLiteral("backup");
            card[QStringLiteral("actionText")] = m_page->text("立即备份", "Back Up Now");
            break;
        // These three keep the empty actionText and lead to the location's page; neither an unlock
        // nor a new check is started from the card.
        case BackupFailureTexts::Action::checkAgain:
        case BackupFailureTexts::Action::unlock:
        case BackupFailureTexts::Action::none:
            card[QStringLiteral("action")] = QStringLiteral("inspect");
            break;
        }
        break;
    }
    case Kind::waitingForLock:
        // While the running backup or its retention waits for another program's lock.
        tint = StatusTint::orange;
        card[QStringLiteral("pillText")] = m_page->text("等待仓库锁", "Waiting for Lock");
        card[QStringLiteral("borderColor")] = tinted(StatusTint::orange, 0.35);
        card[QStringLiteral("footerText")] = status.message();
        card[QStringLiteral("footerColor")] = tinted(StatusTint::orange);
        card[QStringLiteral("footerMonospaced")] = false;
        // The wait ends by itself; the location's page tells who holds the lock.
        card[QStringLiteral("action")] = QStringLiteral("inspect");
        break;
    case Kind::notReadYet:
    case Kind::keyringNotAnswering:
        // Until its readings (or the keyring's answer) have come the card says nothing of its
        // state; the plan's newest snapshot there is the workspace's, known already.
        tint = StatusTint::gray;
        card[QStringLiteral("pillText")] = LocationStatusPresentation::of(status, m_page->inputs().language).text;
        // Without a snapshot the footer is set to empty text, so the entry is still present in the
        // map.
        if (!showLatestSnapshot())
            card[QStringLiteral("footerText")] = QString();
        card[QStringLiteral("footerColor")] = tinted(StatusTint::secondary);
        card[QStringLiteral("action")] = QStringLiteral("inspect");
        break;
    }
    // Set once after the switch, when tint is settled; a case changes the pill's colour through
    // tint and not through the map.
    card[QStringLiteral("pillColor")] = tinted(tint);
    return card;
}

// Cards follow the order of the plan's destinationIDs. An ID with no stored location is passed
// over, so three destinations of which one was removed give two cards.
void PlanDetailFlowState::refreshCards()
{
    QVariantList cards;
    for (const QUuid &id : m_page->plan().destinationIDs) {
        if (const std::optional<RepositoryProfile> location = m_page->location(id))
            cards.append(card(*location));
    }
    // The maps include the colours, so a new palette that alters them makes the lists differ and
    // gets past this test, while an unrelated change of the inputs stops here.
    if (cards == m_cards)
        return;
    m_cards = cards;
    // The model is filled before cardsChanged goes out, so a handler that reads it finds the new
    // rows.
    m_cardModel->setRows(m_cards);
    emit cardsChanged();
}

} // namespace halvet
