/*
 * Builds the map of labels, placeholders and button texts for the provider form, keyed by name. It
 * holds the texts of the local, SFTP and object storage fields together, whatever the preset, so
 * the reader picks the keys it needs. The result is a snapshot of the preset, the language, the
 * edit mode and the state of the SSH scan: after one of them changes, the map must be fetched
 * again. Wording that differs between providers comes from helper functions that take the preset.
 */
#include "ProviderFormFieldsViewState.h"

namespace halvet {

namespace {

using P = StorageProviderPreset;

} // namespace

QVariantMap ProviderFormFieldsViewState::texts() const
{
    // One local copy feeds the name and the preset helpers below, so their entries agree on the
    // provider.
    const P preset = m_draft.preset;
    // Inside a member function an unqualified name is looked up in the class first, and a member
    // found there hides the namespace's functions. The halvet:: prefix therefore reaches the free
    // functions that take the language as an argument; the same holds for halvet::localized below,
    // where the text is put together from parts.
    const QString presetName = halvet::displayName(preset, m_language);
    // Refers to a function-local static, so the reference stays valid for the whole call and the
    // user database is not read again.
    const QString &user = currentUserName();
    // For the user "ann" the English localPathPlaceholder is "e.g. /media/ann/MySSD/HalvetBackup".
    // The password and secret key placeholders depend on m_editMode: when editing they say that a
    // blank field keeps the keyring's entry, otherwise they ask for input. The probe text changes
    // while isScanningSSH() is true. The keys are plain strings, so a misspelt or renamed one
    // gives its reader an invalid QVariant and no compile error; change both sides together.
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
        {QStringLiteral("probe"), isScanningSSH() ? localized("探测中…", "Probing…") : localized("探测主机指纹", "Probe Fingerprint")},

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

} // namespace halvet
