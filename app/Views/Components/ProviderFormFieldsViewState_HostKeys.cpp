/*
 * Decides what the host-key box shows and which keys the draft carries for pinning. probeHost()
 * starts the probe, finishProbe() turns its answer into a text and a key list and stores them in
 * the draft, and the readers work from there, falling back on the stored location's keys while the
 * draft holds no probe text. Host patterns tie keys to a server, so setStoredHostKeys() has to run
 * before an answer arrives for revoked keys to be left out of it.
 */
#include "ProviderFormFieldsViewState.h"

#include "Storage/SFTPBackendConfig.h"
#include "Storage/SSHKnownHostsFile.h"

namespace halvet {

QStringList ProviderFormFieldsViewState::pinnedHostKeysOfServer() const
{
    // Without a usable port there is no pattern to compare, so no key counts as pinned. Editing
    // the host or port hides the pins, and restoring it brings them back, since m_storedHostKeys
    // is left alone.
    const std::optional<int> port = m_draft.resolvedSFTPPort();
    if (!port
        || SSHKnownHostsFile::hostPattern(SFTPBackendConfig::normalizedHost(m_draft.sftpHost), *port)
            != m_storedHostKeyPattern)
        return {};
    return m_storedHostKeys;
}

std::optional<QStringList> ProviderFormFieldsViewState::shownHostKeys() const
{
    // A probe's text outranks the pinned keys even when it holds no key: after a failed probe the
    // box shows the failure, not the pins.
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
    // The pinned side is read against the form's current host and port, so it is empty once either
    // was edited away from the stored server.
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
    return !isScanningSSH() && !m_draft.sftpHost.trimmed().isEmpty() && m_draft.resolvedSFTPPort().has_value();
}

void ProviderFormFieldsViewState::probeHost()
{
    // Past this check the port has resolved, so the fallback to 22 below is never taken.
    if (!probeEnabled())
        return;
    // The texts are chosen when the answer arrives, in the language of that moment.
    m_hostKeyProbe.start(m_draft.sftpHost.trimmed(), m_draft.resolvedSFTPPort().value_or(22));
    emit changed();
}

void ProviderFormFieldsViewState::finishProbe(const SSHHostKeyProbe::Answer &answer)
{
    QString text = answer.scan;
    if (answer.failure)
        text = halvet::localized(m_language, QStringLiteral("探测失败：") + *answer.failure,
                                 QStringLiteral("Probe failed: ") + *answer.failure);
    else if (answer.scan.isEmpty())
        text = localized("未探测到 SSH 主机公钥。", "No host key returned.");
    const QString &hostPattern = answer.hostPattern;
    // A key that the known-hosts file revokes for this server is never pinned: the box and the keys
    // to pin leave it out.
    QString shown = text;
    QStringList keys = answer.hostKeys;
    // The revoked keys belong to one server, so an answer for another pattern keeps all its keys.
    if (!keys.isEmpty() && hostPattern == m_storedHostKeyPattern && !m_storedRevokedKeys.isEmpty()) {
        QStringList lines = text.split(QLatin1Char('\n'));
        // Text and key list are filtered alike, because the box reads its keys back from the text.
        // With keys A and B and A revoked, A's line goes, B's stays, and keys holds B alone. Lines
        // without a key stay.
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
        // Written past edit(), so draftChanged() is not emitted.
        m_draft.scannedFingerprint = shown;
    } else {
        // Text, keys and pattern go in as one edit, so draftChanged() never reports new keys
        // beside another server's pattern.
        edit([&](ProviderFormDraft &draft) {
            draft.scannedFingerprint = shown;
            draft.sftpProbedHostKeys = keys;
            draft.sftpProbedHostPattern = hostPattern;
        });
    }
    // commit() is silent when a probe returns what the draft already holds, and the direct write
    // above emits nothing, so the view is told here either way.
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
    if (m_hostKeyProbe.stop())
        emit changed();
}

} // namespace halvet
