/*
 * Maps the preset to the group of fields shown and holds setters for the form's fields. The
 * setters pass a one-field change to edit(), so the derivations run and an unchanged value emits
 * nothing; the local-path warning is the exception, since it is kept outside the draft. The
 * readers compute their answer from the current draft on each call, with nothing cached. The last
 * two methods tell the user, in the form's language, what is still missing or refused.
 */
#include "ProviderFormFieldsViewState.h"

#include "Storage/RemovableMedia.h"
#include "Storage/TildeExpansion.h"

namespace halvet {

namespace {

using P = StorageProviderPreset;

} // namespace

// MARK: Shown fields

QString ProviderFormFieldsViewState::group() const
{
    if (m_draft.preset == P::local)
        return QStringLiteral("local");
    if (m_draft.preset == P::sftp)
        return QStringLiteral("sftp");
    // Every preset other than local and sftp ends up here, so a newly added one shows the S3
    // fields until it gets a branch of its own.
    return QStringLiteral("s3");
}

QString ProviderFormFieldsViewState::s3Kind() const
{
    // R2 is tested first, so it reports "r2" whatever isRegionDrivenEndpoint() says of it.
    if (m_draft.preset == P::cloudflareR2)
        return QStringLiteral("r2");
    if (isRegionDrivenEndpoint(m_draft.preset))
        return QStringLiteral("regionDriven");
    return QStringLiteral("selfHosted");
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
    // Only stores the switch. autoBackupShownOn() also asks for a removable path, so a stored true
    // shows as off while the path lies elsewhere and as on again once it is removable.
    edit([&](ProviderFormDraft &draft) { draft.autoBackupOnMount = on; });
}

void ProviderFormFieldsViewState::setLocalPathWarning(const QString &text)
{
    if (text == m_localPathWarning)
        return;
    // The warning is not part of the draft, so setting it emits changed() alone and leaves a
    // connection test's result standing.
    m_localPathWarning = text;
    emit changed();
}

bool ProviderFormFieldsViewState::autoBackupRowVisible() const
{
    // The draft keeps the path as typed; only this copy is trimmed and has its "~" expanded for
    // the check.
    const QString path = TildeExpansion::expand(m_draft.localPath.trimmed());
    return RemovableMedia::isRemovableMediaPath(path);
}

QString ProviderFormFieldsViewState::autoBackupSubtitle() const
{
    return autoBackupRowVisible()
        ? localized("插入并挂载此硬盘时自动补齐最新增量快照", "Automatically runs incremental backup whenever this drive mounts")
        : localized("仅适用于移动硬盘上的文件夹", "Offered for a folder on an external drive");
}

// MARK: S3

void ProviderFormFieldsViewState::editR2AccountID(const QString &text)
{
    edit([&](ProviderFormDraft &draft) { draft.r2AccountID = text; });
}

void ProviderFormFieldsViewState::setRegion(const QString &text)
{
    // A new region makes commit() rewrite the endpoint of a region-driven preset, replacing the
    // one held before.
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
    // Trimmed and compared without case, so a typed " US-East-1 " checks an option with the id
    // "us-east-1". A region that matches no option leaves the menu with nothing checked.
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

// MARK: SFTP server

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

// MARK: What the form still needs

QString ProviderFormFieldsViewState::addressPlaceholder() const
{
    if (m_draft.preset == P::local || targetURIPreview())
        return {};
    const auto blank = [](const QString &text) { return text.trimmed().isEmpty(); };
    // The fields the address is made of that are still empty, by their labels.
    QStringList zh;
    QStringList en;
    // Both lists grow together, one entry per blank field, so the tests on en further down speak
    // for zh too.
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
        // The test looks at the endpoint itself, not at the account or region: with either filled
        // in but no endpoint resulting, the line still asks for that field.
        missing(blank(m_draft.endpoint), endpointField, endpointField);
        missing(blank(m_draft.bucket), QStringLiteral("Bucket"), QStringLiteral("Bucket"));
    }
    // What is filled but not valid is the problem line's to tell.
    if (en.isEmpty())
        return {};
    // The last label is split off for the "and". Blank host, user and path give "'Host', 'User'
    // and 'Remote Path'"; a blank host alone stays "'Host'" and takes "is filled in" below.
    QString enList = en.constLast();
    if (en.size() > 1)
        enList = QStringList(en.mid(0, en.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") + enList;
    return halvet::localized(m_language, QStringLiteral("仓库地址：填写") + zh.join(QStringLiteral("、")) + QStringLiteral("后显示"),
                             QStringLiteral("Repository address: shown once ") + enList
                                 + (en.size() > 1 ? QStringLiteral(" are filled in") : QStringLiteral(" is filled in")));
}

QString ProviderFormFieldsViewState::connectionBlockedReason() const
{
    // Asked first, because a refused value needs correcting, not filling in: an unusable port gets
    // "Correct the connection first" even when other fields are still blank.
    if (m_draft.preset == P::sftp && !sftpProblem().isEmpty())
        return localized("请先修正存储位置的连接信息", "Correct the connection first");
    if (!m_draft.isConnectionValid(m_editMode))
        return localized("请先填写存储位置的连接信息", "Fill in the connection first");
    return {};
}

} // namespace halvet
