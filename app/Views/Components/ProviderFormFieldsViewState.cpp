#include "ProviderFormFieldsViewState.h"

#include "Engine/ResticEngineError.h"
#include "Engine/SSHHostKeyScanner.h"
#include "Platform/GraphemeClusters.h"
#include "Services/FilePicker.h"
#include "Storage/RemovableMedia.h"
#include "Storage/S3BackendConfig.h"
#include "Storage/SFTPBackendConfig.h"
#include "Storage/SSHKnownHostsFile.h"
#include "Storage/TildeExpansion.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <pwd.h>
#include <unistd.h>

namespace halvet {

namespace {

using P = StorageProviderPreset;

// The login name, for the removable drives' folder ("/media/<user>"); the user database is read
// once, the first time a form asks.
const QString &currentUserName()
{
    static const QString name = [] {
        if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_name)
            return QString::fromLocal8Bit(entry->pw_name);
        return QDir::home().dirName();
    }();
    return name;
}

// Whether ssh takes the login name as typed; a blank one is merely incomplete.
bool isSafeLoginName(const QString &user)
{
    const std::optional<SFTPConfigError> problem = SFTPBackendConfig::validationError(QStringLiteral("localhost"), 22, user);
    return !problem || problem->kind() != SFTPConfigError::Kind::unsafeUsername;
}

// Whether ssh takes the key path as typed: the key login's path, when one is typed.
bool isUsableKeyPath(const ProviderFormDraft &draft)
{
    const QString keyPath = draft.sftpKeyPath.trimmed();
    if (draft.sftpAuthMethod != SFTPAuthMethod::sshKey || keyPath.isEmpty())
        return true;
    const std::optional<SFTPConfigError> problem =
        SFTPBackendConfig::validationError(QStringLiteral("localhost"), 22, QStringLiteral("user"), keyPath);
    return !problem || problem->kind() != SFTPConfigError::Kind::unsupportedIdentityFilePath;
}

// What went wrong with the host-key scan, naming the program that ran: the engine's error texts
// name restic, which plays no part here.
QString keyscanFailure(const ResticEngineError &error)
{
    switch (error.kind()) {
    case ResticEngineError::Kind::commandFailed: {
        // ssh-keyscan repeats its complaint (an unknown host) once per key type asked for.
        QStringList lines = error.message().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString &line : lines)
            line = line.trimmed();
        lines.removeAll(QString());
        lines.removeDuplicates();
        const QString message = lines.join(QLatin1Char('\n'));
        return QStringLiteral("ssh-keyscan exited with status ") + QString::number(error.exitStatus())
            + (message.isEmpty() ? QString() : QStringLiteral(": ") + message);
    }
    case ResticEngineError::Kind::processLaunchFailed:
        return QStringLiteral("Failed to launch ssh-keyscan: ") + error.message();
    default:
        return error.description();
    }
}

qsizetype characterCount(const QString &text)
{
    return GraphemeClusters::count(text);
}

} // namespace

ProviderFormFieldsViewState::ProviderFormFieldsViewState(QObject *parent)
    : QObject(parent)
    , m_hostKeyScanner([](const QString &host, int port, std::stop_token stopToken) {
        return SSHHostKeyScanner::scanHostKeys(host, port, std::move(stopToken));
    })
{
}

ProviderFormFieldsViewState::~ProviderFormFieldsViewState() = default;

// MARK: Draft

void ProviderFormFieldsViewState::setInitialDraft(const ProviderFormDraft &draft)
{
    cancelHostKeyProbe();
    if (draft == m_draft)
        return;
    m_draft = draft;
    emit draftChanged();
    emit changed();
}

void ProviderFormFieldsViewState::setDraft(const ProviderFormDraft &draft)
{
    cancelHostKeyProbe();
    commit(draft);
}

void ProviderFormFieldsViewState::resetForPreset(StorageProviderPreset preset)
{
    ProviderFormDraft next = m_draft;
    next.applyDefaults(preset, m_language);
    setDraft(next);
}

void ProviderFormFieldsViewState::edit(const std::function<void(ProviderFormDraft &)> &change)
{
    ProviderFormDraft next = m_draft;
    change(next);
    commit(std::move(next));
}

void ProviderFormFieldsViewState::commit(ProviderFormDraft next)
{
    // The derivations of a changed account or region; each may change the draft once more,
    // which settles at the latest on the second round.
    ProviderFormDraft previous = m_draft;
    for (int round = 0; round < 3 && !(next == previous); ++round) {
        ProviderFormDraft derived = next;
        if (derived.r2AccountID != previous.r2AccountID)
            derived.syncAfterR2AccountEdit();
        if (derived.region != previous.region && isRegionDrivenEndpoint(derived.preset))
            derived.endpoint = S3BackendConfig::synthesizedEndpointURL(derived.preset, derived.region, {});
        previous = next;
        next = derived;
    }
    if (next == m_draft)
        return;
    m_draft = std::move(next);
    emit draftChanged();
    emit changed();
}

// MARK: Inputs

void ProviderFormFieldsViewState::setLanguage(AppLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    emit changed();
}

void ProviderFormFieldsViewState::setLanguageRaw(const QString &raw)
{
    setLanguage(appLanguageFromRaw(raw).value_or(AppLanguage::system));
}

void ProviderFormFieldsViewState::setEditMode(bool editMode)
{
    if (editMode == m_editMode)
        return;
    m_editMode = editMode;
    emit changed();
}

// MARK: Shown fields

QString ProviderFormFieldsViewState::group() const
{
    if (m_draft.preset == P::local)
        return QStringLiteral("local");
    if (m_draft.preset == P::sftp)
        return QStringLiteral("sftp");
    return QStringLiteral("s3");
}

QString ProviderFormFieldsViewState::s3Kind() const
{
    if (m_draft.preset == P::cloudflareR2)
        return QStringLiteral("r2");
    if (isRegionDrivenEndpoint(m_draft.preset))
        return QStringLiteral("regionDriven");
    return QStringLiteral("selfHosted");
}

QVariantMap ProviderFormFieldsViewState::texts() const
{
    const P preset = m_draft.preset;
    const QString presetName = halvet::displayName(preset, m_language);
    const QString &user = currentUserName();
    QVariantMap texts{
        {QStringLiteral("displayNameLabel"), localized("显示名称", "Display Name")},
        {QStringLiteral("displayNamePlaceholder"),
         halvet::localized(m_language, QStringLiteral("例如：") + presetName + QStringLiteral("（留空默认使用此名称）"),
                           QStringLiteral("e.g. ") + presetName + QStringLiteral(" (optional)"))},

        {QStringLiteral("localPathLabel"), localized("移动硬盘或目录路径", "Drive or Folder Path")},
        {QStringLiteral("localPathPlaceholder"),
         halvet::localized(m_language, QStringLiteral("例如：/media/%1/MySSD/HalvetBackup").arg(user),
                           QStringLiteral("e.g. /media/%1/MySSD/HalvetBackup").arg(user))},
        {QStringLiteral("browse"), localized("浏览…", "Browse…")},
        {QStringLiteral("autoBackupTitle"), localized("接入移动硬盘时自动备份", "Auto-backup when drive connects")},

        {QStringLiteral("hostLabel"), localized("主机 (Host)", "Host")},
        {QStringLiteral("hostPlaceholder"), localized("例如：192.168.1.20 或 nas.local", "e.g. 192.168.1.20 or nas.local")},
        {QStringLiteral("portLabel"), localized("端口 (Port)", "Port")},
        {QStringLiteral("portPlaceholder"), QStringLiteral("22")},
        {QStringLiteral("userLabel"), localized("用户名 (User)", "User")},
        {QStringLiteral("userPlaceholder"), localized("例如：admin", "e.g. admin")},
        {QStringLiteral("remotePathLabel"), localized("远端路径 (Remote Path)", "Remote Path")},
        {QStringLiteral("remotePathPlaceholder"), localized("例如：/volume1/backups/laptop", "e.g. /volume1/backups/laptop")},
        {QStringLiteral("authLabel"), localized("认证方式", "Auth Method")},
        {QStringLiteral("authKey"), localized("SSH 私钥文件", "SSH Private Key")},
        {QStringLiteral("authPassword"), localized("SSH 密码", "SSH Password")},
        {QStringLiteral("passwordLabel"), localized("SSH 登录密码", "SSH Password")},
        {QStringLiteral("passwordPlaceholder"),
         m_editMode ? localized("留空则保留密钥环现有密码", "Leave blank to keep keyring password")
                    : localized("输入 SSH 密码…", "Enter SSH password…")},
        {QStringLiteral("keyPathLabel"), localized("SSH 私钥路径 (可选)", "SSH Private Key (Optional)")},
        {QStringLiteral("keyPathPlaceholder"),
         localized("例如：~/.ssh/id_ed25519（留空使用 SSH Agent 或默认密钥）",
                   "e.g. ~/.ssh/id_ed25519 (optional; uses SSH Agent/default)")},
        {QStringLiteral("selectKey"), localized("选择私钥…", "Select Key…")},
        {QStringLiteral("probe"), m_isScanningSSH ? localized("探测中…", "Probing…") : localized("探测主机指纹", "Probe Fingerprint")},

        {QStringLiteral("accountLabel"), QStringLiteral("Account ID")},
        {QStringLiteral("accountPlaceholder"), localized("32 位 Account ID（或粘贴 R2 URL）", "32-char Account ID (or paste R2 URL)")},
        {QStringLiteral("r2RegionLabel"), localized("Region (只读)", "Region (Auto)")},
        {QStringLiteral("r2Region"), QStringLiteral("auto")},
        {QStringLiteral("r2EndpointLabel"),
         localized("Endpoint（随 Account ID 自动生成 · 只读）", "Endpoint (Auto-generated · Read-Only)")},
        {QStringLiteral("endpointPlaceholder"), endpointTemplatePlaceholder(preset)},
        {QStringLiteral("regionLabel"), localized("Region（地域）", "Region")},
        {QStringLiteral("regionPlaceholder"), regionPlaceholder(preset, m_language)},
        {QStringLiteral("regionMenu"), localized("选择", "Pick")},
        {QStringLiteral("regionMenuTooltip"), localized("选择常用地域", "Select Common Region")},
        {QStringLiteral("derivedEndpointLabel"),
         localized("Endpoint（随地域自动生成 · 只读）", "Endpoint (Auto from Region · Read-Only)")},
        {QStringLiteral("endpointLabel"), QStringLiteral("Endpoint")},
        {QStringLiteral("optionalRegionLabel"), localized("Region (可选)", "Region (Optional)")},
        {QStringLiteral("bucketLabel"), QStringLiteral("Bucket")},
        {QStringLiteral("bucketPlaceholder"), bucketPlaceholderText(preset, m_language)},
        {QStringLiteral("prefixLabel"), localized("子目录前缀 (可选)", "Prefix (Optional)")},
        {QStringLiteral("prefixPlaceholder"), localized("例如：laptop（留空存根目录）", "e.g. laptop (optional)")},
        {QStringLiteral("accessKeyLabel"), accessKeyIDLabel(preset)},
        {QStringLiteral("accessKeyPlaceholder"), accessKeyIDPlaceholder(preset, m_language)},
        {QStringLiteral("secretKeyLabel"), secretAccessKeyLabel(preset)},
        {QStringLiteral("secretKeyPlaceholder"),
         m_editMode ? localized("留空则保留密钥环现有密钥", "Leave blank to keep keyring secret")
                    : secretAccessKeyPlaceholder(preset, m_language)},
        {QStringLiteral("pathStyle"),
         localized("使用 Path-Style 路径模式（自托管对象存储推荐）", "Use Path-Style requests (recommended for self-hosted S3)")},
    };
    return texts;
}

// MARK: Local folder

void ProviderFormFieldsViewState::setDisplayName(const QString &text)
{
    edit([&](ProviderFormDraft &draft) { draft.displayName = text; });
}

void ProviderFormFieldsViewState::setLocalPath(const QString &text)
{
    edit([&](ProviderFormDraft &draft) { draft.localPath = text; });
}

void ProviderFormFieldsViewState::setAutoBackupOnMount(bool on)
{
    edit([&](ProviderFormDraft &draft) { draft.autoBackupOnMount = on; });
}

void ProviderFormFieldsViewState::setLocalPathWarning(const QString &text)
{
    if (text == m_localPathWarning)
        return;
    m_localPathWarning = text;
    emit changed();
}

bool ProviderFormFieldsViewState::autoBackupRowVisible() const
{
    const QString path = TildeExpansion::expand(m_draft.localPath.trimmed());
    return RemovableMedia::isRemovableMediaPath(path);
}

QString ProviderFormFieldsViewState::autoBackupSubtitle() const
{
    return autoBackupRowVisible()
        ? localized("插入并挂载此硬盘时自动补齐最新增量快照", "Automatically runs incremental backup whenever this drive mounts")
        : localized("仅适用于移动硬盘上的文件夹", "Offered for a folder on an external drive");
}

QString ProviderFormFieldsViewState::addressPlaceholder() const
{
    if (m_draft.preset == P::local || targetURIPreview())
        return {};
    const auto blank = [](const QString &text) { return text.trimmed().isEmpty(); };
    // The fields the address is made of that are still empty, by their labels.
    QStringList zh;
    QStringList en;
    const auto missing = [&](bool empty, const QString &zhLabel, const QString &enLabel) {
        if (!empty)
            return;
        zh << QStringLiteral("「") + zhLabel + QStringLiteral("」");
        en << QLatin1Char('\'') + enLabel + QLatin1Char('\'');
    };
    if (m_draft.preset == P::sftp) {
        missing(blank(m_draft.sftpHost), QStringLiteral("主机"), QStringLiteral("Host"));
        missing(blank(m_draft.sftpUser), QStringLiteral("用户名"), QStringLiteral("User"));
        missing(blank(m_draft.sftpPath), QStringLiteral("远端路径"), QStringLiteral("Remote Path"));
    } else {
        // The endpoint comes from the account or the region where the provider derives it.
        const QString kind = s3Kind();
        const QString endpointField = kind == QLatin1String("r2")             ? QStringLiteral("Account ID")
                                    : kind == QLatin1String("regionDriven") ? QStringLiteral("Region")
                                                                            : QStringLiteral("Endpoint");
        missing(blank(m_draft.endpoint), endpointField, endpointField);
        missing(blank(m_draft.bucket), QStringLiteral("Bucket"), QStringLiteral("Bucket"));
    }
    // What is filled but not valid is the problem line's to tell.
    if (en.isEmpty())
        return {};
    QString enList = en.constLast();
    if (en.size() > 1)
        enList = QStringList(en.mid(0, en.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") + enList;
    return halvet::localized(m_language, QStringLiteral("仓库地址：填写") + zh.join(QStringLiteral("、")) + QStringLiteral("后显示"),
                             QStringLiteral("Repository address: shown once ") + enList
                                 + (en.size() > 1 ? QStringLiteral(" are filled in") : QStringLiteral(" is filled in")));
}

QUrl ProviderFormFieldsViewState::folderPanelStartFolder() const
{
    if (!m_draft.localPath.trimmed().isEmpty())
        return {};
    const QString &user = currentUserName();
    for (const QString &folder : {QStringLiteral("/media/") + user, QStringLiteral("/run/media/") + user}) {
        if (QFileInfo(folder).isDir())
            return QUrl::fromLocalFile(folder);
    }
    return QUrl::fromLocalFile(QStringLiteral("/media"));
}

QUrl ProviderFormFieldsViewState::keyPanelStartFolder() const
{
    if (!m_draft.sftpKeyPath.trimmed().isEmpty())
        return {};
    const QString ssh = QDir::home().filePath(QStringLiteral(".ssh"));
    return QFileInfo(ssh).isDir() ? QUrl::fromLocalFile(ssh) : QUrl();
}

void ProviderFormFieldsViewState::chooseLocalFolder(const QUrl &folder)
{
    if (folder.isLocalFile())
        setLocalPath(folder.toLocalFile());
}

void ProviderFormFieldsViewState::browseLocalFolder()
{
    if (!m_folderPicker) {
        m_folderPicker = new FilePicker(this);
        connect(m_folderPicker, &FilePicker::picked, this, [this](const QStringList &paths) {
            if (!paths.isEmpty())
                chooseLocalFolder(QUrl::fromLocalFile(paths.first()));
        });
    }
    m_folderPicker->open(FilePicker::Mode::OneFolder, folderPanelStartFolder().toLocalFile());
}

void ProviderFormFieldsViewState::selectKey()
{
    if (!m_keyPicker) {
        m_keyPicker = new FilePicker(this);
        connect(m_keyPicker, &FilePicker::picked, this, [this](const QStringList &paths) {
            if (!paths.isEmpty())
                setSftpKeyPath(paths.first());
        });
    }
    m_keyPicker->open(FilePicker::Mode::OneFile, keyPanelStartFolder().toLocalFile());
}

// MARK: S3

void ProviderFormFieldsViewState::editR2AccountID(const QString &text)
{
    edit([&](ProviderFormDraft &draft) { draft.r2AccountID = text; });
}

void ProviderFormFieldsViewState::setRegion(const QString &text)
{
    edit([&](ProviderFormDraft &draft) { draft.region = text; });
}

void ProviderFormFieldsViewState::pickRegion(const QString &regionID)
{
    setRegion(regionID);
}

void ProviderFormFieldsViewState::setPrefix(const QString &text)
{
    edit([&](ProviderFormDraft &draft) { draft.prefix = text; });
}

void ProviderFormFieldsViewState::setAccessKeyID(const QString &text)
{
    edit([&](ProviderFormDraft &draft) { draft.accessKeyID = text; });
}

void ProviderFormFieldsViewState::setSecretAccessKey(const QString &text)
{
    edit([&](ProviderFormDraft &draft) { draft.secretAccessKey = text; });
}

void ProviderFormFieldsViewState::setPathStyle(bool on)
{
    edit([&](ProviderFormDraft &draft) {
        draft.bucketLookup = on ? S3BucketLookupStyle::path : S3BucketLookupStyle::automatic;
    });
}

QVariantList ProviderFormFieldsViewState::regionOptions() const
{
    QVariantList options;
    const QString current = m_draft.region.trimmed();
    for (const S3RegionOption &option : commonRegions(m_draft.preset)) {
        options.append(QVariantMap{
            {QStringLiteral("id"), option.id},
            {QStringLiteral("label"), option.displayLabel(m_language)},
            {QStringLiteral("checked"), option.id.compare(current, Qt::CaseInsensitive) == 0},
        });
    }
    return options;
}

void ProviderFormFieldsViewState::editEndpoint(const QString &text)
{
    const bool pasted = std::abs(characterCount(text) - characterCount(m_draft.endpoint)) >= 2;
    edit([&](ProviderFormDraft &draft) {
        draft.endpoint = text;
        if (pasted)
            draft.syncAfterEndpointEdit();
    });
}

void ProviderFormFieldsViewState::editBucket(const QString &text)
{
    const bool pasted = std::abs(characterCount(text) - characterCount(m_draft.bucket)) >= 2;
    edit([&](ProviderFormDraft &draft) {
        draft.bucket = text;
        if (pasted)
            draft.syncAfterBucketEdit();
    });
}

void ProviderFormFieldsViewState::submitEndpoint()
{
    edit([](ProviderFormDraft &draft) { draft.syncAfterEndpointEdit(); });
}

void ProviderFormFieldsViewState::submitBucket()
{
    edit([](ProviderFormDraft &draft) { draft.syncAfterBucketEdit(); });
}

void ProviderFormFieldsViewState::fieldFocusChanged(const QString &field, bool hasFocus)
{
    std::optional<FieldFocus> named;
    if (field == QLatin1String("endpoint"))
        named = FieldFocus::endpoint;
    else if (field == QLatin1String("bucket"))
        named = FieldFocus::bucket;
    if (hasFocus)
        setFocusedField(named);
    else if (named && m_focusedField == named)
        setFocusedField(std::nullopt);
}

void ProviderFormFieldsViewState::setFocusedField(std::optional<FieldFocus> field)
{
    const std::optional<FieldFocus> old = std::exchange(m_focusedField, field);
    if (old == field)
        return;
    if (old == FieldFocus::endpoint)
        submitEndpoint();
    else if (old == FieldFocus::bucket)
        submitBucket();
}

// MARK: SFTP

void ProviderFormFieldsViewState::setSftpHost(const QString &text)
{
    edit([&](ProviderFormDraft &draft) { draft.sftpHost = text; });
}

void ProviderFormFieldsViewState::setSftpPort(const QString &text)
{
    edit([&](ProviderFormDraft &draft) { draft.sftpPort = text; });
}

void ProviderFormFieldsViewState::setSftpUser(const QString &text)
{
    edit([&](ProviderFormDraft &draft) { draft.sftpUser = text; });
}

void ProviderFormFieldsViewState::setSftpPath(const QString &text)
{
    edit([&](ProviderFormDraft &draft) { draft.sftpPath = text; });
}

void ProviderFormFieldsViewState::setSftpUsesPassword(bool password)
{
    edit([&](ProviderFormDraft &draft) {
        draft.sftpAuthMethod = password ? SFTPAuthMethod::password : SFTPAuthMethod::sshKey;
    });
}

void ProviderFormFieldsViewState::setSftpKeyPath(const QString &text)
{
    edit([&](ProviderFormDraft &draft) { draft.sftpKeyPath = text; });
}

void ProviderFormFieldsViewState::setSftpPassword(const QString &text)
{
    edit([&](ProviderFormDraft &draft) { draft.sftpPassword = text; });
}

QString ProviderFormFieldsViewState::sftpProblem() const
{
    const QString serverProblem = sftpServerProblem();
    return serverProblem.isEmpty() ? sftpLoginProblem() : serverProblem;
}

QString ProviderFormFieldsViewState::sftpServerProblem() const
{
    const QString host = m_draft.sftpHost.trimmed();
    if (host.contains(QLatin1Char('@')))
        return localized("主机里不写用户名：请把用户名填在「用户名」中。", "The host takes no user name: put the user name in 'User'.");
    // One colon followed by digits is a port; an IPv6 address has at least two colons.
    static const QRegularExpression hostAndPort(QRegularExpression::anchoredPattern(QStringLiteral("[^:\\[\\]]+:[0-9]+")));
    if (hostAndPort.match(host).hasMatch())
        return localized("主机里不写端口：请把端口填在「端口」中。", "The host takes no port: put the port in 'Port'.");
    if (!host.isEmpty()) {
        const std::optional<SFTPConfigError> hostProblem = SFTPBackendConfig::validationError(m_draft.sftpHost, 22, QString());
        if (hostProblem && hostProblem->kind() == SFTPConfigError::Kind::unsafeHost)
            return localized("主机不能以「-」开头，也不能包含空格或控制字符。",
                             "The host must not begin with '-' or contain spaces or control characters.");
        if (hostProblem && hostProblem->kind() == SFTPConfigError::Kind::invalidHost)
            return localized("主机只能是主机名（字母、数字、「-」、「.」和「_」）或 IP 地址。",
                             "The host must be a host name (letters, digits, '-', '.' and '_') or an IP address.");
    }
    if (!m_draft.resolvedSFTPPort())
        return localized("端口必须是 1 到 65535 之间的数字。", "The port must be a number from 1 to 65535.");
    return {};
}

QString ProviderFormFieldsViewState::sftpLoginProblem() const
{
    if (!isSafeLoginName(m_draft.sftpUser))
        return localized("登录名不能以「-」开头，也不能包含空格或控制字符。",
                         "The login name must not begin with '-' or contain spaces or control characters.");
    if (!isUsableKeyPath(m_draft))
        return localized("私钥路径无法传给 ssh：不能同时包含单引号和双引号，也不能以反斜杠结尾。",
                         "The private key path cannot be passed to ssh: it must not hold both a single and a double "
                         "quote, nor end with a backslash.");
    return {};
}

QString ProviderFormFieldsViewState::connectionBlockedReason() const
{
    if (m_draft.preset == P::sftp && !sftpProblem().isEmpty())
        return localized("请先修正存储位置的连接信息", "Correct the connection first");
    if (!m_draft.isConnectionValid(m_editMode))
        return localized("请先填写存储位置的连接信息", "Fill in the connection first");
    return {};
}

QStringList ProviderFormFieldsViewState::pinnedHostKeysOfServer() const
{
    const std::optional<int> port = m_draft.resolvedSFTPPort();
    if (!port
        || SSHKnownHostsFile::hostPattern(SFTPBackendConfig::normalizedHost(m_draft.sftpHost), *port)
            != m_storedHostKeyPattern)
        return {};
    return m_storedHostKeys;
}

std::optional<QStringList> ProviderFormFieldsViewState::shownHostKeys() const
{
    if (m_draft.scannedFingerprint) {
        // The probe's text is its keys, or why it found none.
        const QStringList keys = SSHKnownHostsFile::hostKeysFromScan(*m_draft.scannedFingerprint);
        return keys.isEmpty() ? std::nullopt : std::optional(keys);
    }
    const QStringList pinned = pinnedHostKeysOfServer();
    return pinned.isEmpty() ? std::nullopt : std::optional(pinned);
}

QString ProviderFormFieldsViewState::hostKeyText() const
{
    if (shownHostKeys())
        return {};
    if (m_draft.scannedFingerprint)
        return *m_draft.scannedFingerprint;
    return localized("未探测 SSH 主机指纹", "SSH Host Fingerprint Not Probed");
}

QString ProviderFormFieldsViewState::hostKeysHeading() const
{
    return shownHostKeys() ? localized("SSH 主机公钥及其指纹", "SSH host keys and their fingerprints") : QString();
}

QVariantList ProviderFormFieldsViewState::hostKeys() const
{
    QVariantList rows;
    for (const QString &key : shownHostKeys().value_or(QStringList()))
        rows.append(QVariantMap{{QStringLiteral("fingerprint"), SSHKnownHostsFile::fingerprint(key)},
                                {QStringLiteral("key"), key}});
    return rows;
}

std::optional<std::pair<QString, QString>> ProviderFormFieldsViewState::changedHostKey() const
{
    // Only keys probed for the server whose keys are pinned replace them.
    if (m_draft.sftpProbedHostKeys.isEmpty() || m_draft.sftpProbedHostPattern != m_storedHostKeyPattern)
        return std::nullopt;
    return SSHKnownHostsFile::changedKey(pinnedHostKeysOfServer(), m_draft.sftpProbedHostKeys);
}

QString ProviderFormFieldsViewState::hostKeyChange() const
{
    const std::optional<std::pair<QString, QString>> changed = changedHostKey();
    if (!changed)
        return {};
    return halvet::localized(m_language,
                             QStringLiteral("服务器的主机密钥已从 ") + changed->first + QStringLiteral(" 变为 ")
                                 + changed->second + QStringLiteral("。"),
                             QStringLiteral("The server's key changed from ") + changed->first + QStringLiteral(" to ")
                                 + changed->second + QStringLiteral("."));
}

QVariantList ProviderFormFieldsViewState::hostKeyChangeLines() const
{
    const std::optional<std::pair<QString, QString>> changed = changedHostKey();
    if (!changed)
        return {};
    const auto line = [](const QString &text, bool code) {
        return QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("code"), code}};
    };
    return {
        line(halvet::localized(m_language, QStringLiteral("服务器的主机密钥已从"), QStringLiteral("The server's key changed from")), false),
        line(changed->first, true),
        line(halvet::localized(m_language, QStringLiteral("变为"), QStringLiteral("to")), false),
        line(changed->second, true),
    };
}

bool ProviderFormFieldsViewState::probeEnabled() const
{
    return !m_isScanningSSH && !m_draft.sftpHost.trimmed().isEmpty() && m_draft.resolvedSFTPPort().has_value();
}

void ProviderFormFieldsViewState::probeHost()
{
    if (!probeEnabled())
        return;
    m_isScanningSSH = true;
    emit changed();
    const quint64 generation = ++m_probeGeneration;
    const QString host = m_draft.sftpHost.trimmed();
    const int port = m_draft.resolvedSFTPPort().value_or(22);
    // The texts are chosen when the answer arrives, in the language of that moment.
    m_probeStop = std::stop_source();
    const auto scan = [guard = QPointer<ProviderFormFieldsViewState>(this), generation, host, port,
                       scanner = m_hostKeyScanner](std::stop_token stopToken) {
        QString keys;
        std::optional<QString> failure;
        try {
            keys = scanner(host, port, stopToken);
        } catch (const ResticEngineError &error) {
            failure = keyscanFailure(error);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        // The keys that will be pinned are exactly those of the text the box shows.
        const QStringList hostKeys = failure ? QStringList() : SSHKnownHostsFile::hostKeysFromScan(keys);
        WorkerThreads::post(guard, [generation, keys, failure, hostKeys, host, port](ProviderFormFieldsViewState &self) {
            QString text = keys;
            if (failure)
                text = halvet::localized(self.m_language, QStringLiteral("探测失败：") + *failure,
                                         QStringLiteral("Probe failed: ") + *failure);
            else if (keys.isEmpty())
                text = self.localized("未探测到 SSH 主机公钥。", "No host key returned.");
            self.finishProbe(generation, text, hostKeys,
                             SSHKnownHostsFile::hostPattern(SFTPBackendConfig::normalizedHost(host), port));
        });
    };
    m_workers.start(scan, m_probeStop.get_token());
}

void ProviderFormFieldsViewState::finishProbe(quint64 generation, const QString &text, const QStringList &hostKeys,
                                              const QString &hostPattern)
{
    // A probe that was stopped, or whose location was replaced, writes nothing.
    if (generation != m_probeGeneration || !m_isScanningSSH)
        return;
    m_isScanningSSH = false;
    // A key that the known-hosts file revokes for this server is never pinned: the box and the keys
    // to pin leave it out.
    QString shown = text;
    QStringList keys = hostKeys;
    if (!keys.isEmpty() && hostPattern == m_storedHostKeyPattern && !m_storedRevokedKeys.isEmpty()) {
        QStringList lines = text.split(QLatin1Char('\n'));
        lines.removeIf([&](const QString &line) {
            const QStringList lineKeys = SSHKnownHostsFile::hostKeysFromScan(line);
            return !lineKeys.isEmpty() && m_storedRevokedKeys.contains(lineKeys.first());
        });
        keys.removeIf([&](const QString &key) { return m_storedRevokedKeys.contains(key); });
        shown = keys.isEmpty() ? localized("服务器提供的主机公钥均已在 known_hosts 文件中吊销。",
                                           "Every host key the server offered is revoked in its known-hosts file.")
                               : lines.join(QLatin1Char('\n'));
    }
    // A probe that read no key changes nothing the connection test tried: its result stays.
    if (keys.isEmpty()) {
        m_draft.scannedFingerprint = shown;
    } else {
        edit([&](ProviderFormDraft &draft) {
            draft.scannedFingerprint = shown;
            draft.sftpProbedHostKeys = keys;
            draft.sftpProbedHostPattern = hostPattern;
        });
    }
    emit changed();
}

void ProviderFormFieldsViewState::setStoredHostKeys(const QString &hostPattern, const QStringList &hostKeys,
                                                    const QStringList &revokedKeys)
{
    m_storedHostKeyPattern = hostPattern;
    m_storedHostKeys = hostKeys;
    m_storedRevokedKeys = revokedKeys;
    emit changed();
}

void ProviderFormFieldsViewState::cancelHostKeyProbe()
{
    ++m_probeGeneration;
    m_probeStop.request_stop();
    if (m_isScanningSSH) {
        m_isScanningSSH = false;
        emit changed();
    }
}

} // namespace halvet
