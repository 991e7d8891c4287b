#pragma once

#include "ProviderFormDraft.h"
#include "Localization/LocalizedText.h"
#include "SSHHostKeyProbe.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <utility>

namespace halvet {

class FilePicker;

// The rules of the storage-location form's fields: which group the preset shows, every label and
// placeholder in the form's language, the derived values (address preview, the endpoint that
// follows the account or the region, the region menu), the synchronisation of pasted addresses
// and the SSH host-key probe. It holds the form's draft; the screen that embeds the form owns
// this object, sets the language and the edit mode, and reads or replaces the draft.
//
// Every change the user makes goes into the draft at once. Two derivations follow every change
// of the draft, also one made by the embedding screen (a reset, an autofill): a changed R2
// account runs the account sync, and a changed region of a region-driven preset derives the
// endpoint.
//
// Its implementation lives in one file per concern:
//   ProviderFormFieldsViewState.cpp             construction, the draft and its derivations, the
//                                               language and the edit mode
//   ProviderFormFieldsViewState_Texts.cpp       every label and placeholder in the form's language
//   ProviderFormFieldsViewState_Fields.cpp      the draft's fields: the group shown, the setters,
//                                               the auto-backup row, the region menu, what the
//                                               address still needs, why it cannot be tested
//   ProviderFormFieldsViewState_Paste.cpp       the synchronisation of pasted endpoints and buckets
//   ProviderFormFieldsViewState_SFTPChecks.cpp  why the host, port, login name or key path cannot
//                                               be used
//   ProviderFormFieldsViewState_HostKeys.cpp    the host-key box: pinned, probed and changed keys;
//                                               the probe itself runs in SSHHostKeyProbe
//   ProviderFormFieldsViewState_Pickers.cpp     the folder and key pickers and where they open
class ProviderFormFieldsViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString language READ languageRaw WRITE setLanguageRaw NOTIFY changed)
    // The location has the secret its kind needs stored: a blank secret field keeps it.
    Q_PROPERTY(bool editMode READ editMode WRITE setEditMode NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)

    Q_PROPERTY(QString preset READ presetRaw NOTIFY changed)
    // "local", "sftp" or "s3": the group of fields shown.
    Q_PROPERTY(QString group READ group NOTIFY changed)
    // For the S3 group: "r2", "regionDriven" or "selfHosted".
    Q_PROPERTY(QString s3Kind READ s3Kind NOTIFY changed)

    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY changed)
    Q_PROPERTY(QString localPath READ localPath WRITE setLocalPath NOTIFY changed)
    Q_PROPERTY(bool autoBackupOnMount READ autoBackupOnMount WRITE setAutoBackupOnMount NOTIFY changed)
    Q_PROPERTY(bool autoBackupRowVisible READ autoBackupRowVisible NOTIFY changed)
    // The auto-backup row's line under its title: what the switch does for a folder on a
    // removable drive, and for any other path that it is offered only there (the row shows,
    // switched off and disabled, so that its room is not a hole in the form).
    Q_PROPERTY(QString autoBackupSubtitle READ autoBackupSubtitle NOTIFY changed)
    Q_PROPERTY(bool autoBackupShownOn READ autoBackupShownOn NOTIFY changed)
    // What the embedding screen says of the local path (a repository inside backed-up folders);
    // empty for nothing.
    Q_PROPERTY(QString localPathWarning READ localPathWarning NOTIFY changed)

    Q_PROPERTY(QString r2AccountID READ r2AccountID WRITE editR2AccountID NOTIFY changed)
    Q_PROPERTY(QString endpoint READ endpoint NOTIFY changed)
    Q_PROPERTY(QString region READ region WRITE setRegion NOTIFY changed)
    Q_PROPERTY(QString bucket READ bucket NOTIFY changed)
    Q_PROPERTY(QString prefix READ prefix WRITE setPrefix NOTIFY changed)
    Q_PROPERTY(QString accessKeyID READ accessKeyID WRITE setAccessKeyID NOTIFY changed)
    Q_PROPERTY(QString secretAccessKey READ secretAccessKey WRITE setSecretAccessKey NOTIFY changed)
    Q_PROPERTY(bool pathStyle READ pathStyle WRITE setPathStyle NOTIFY changed)
    // The region menu: {id, label, checked} per common region of the preset.
    Q_PROPERTY(QVariantList regionOptions READ regionOptions NOTIFY changed)

    Q_PROPERTY(QString sftpHost READ sftpHost WRITE setSftpHost NOTIFY changed)
    Q_PROPERTY(QString sftpPort READ sftpPort WRITE setSftpPort NOTIFY changed)
    Q_PROPERTY(QString sftpUser READ sftpUser WRITE setSftpUser NOTIFY changed)
    Q_PROPERTY(QString sftpPath READ sftpPath WRITE setSftpPath NOTIFY changed)
    Q_PROPERTY(bool sftpUsesPassword READ sftpUsesPassword WRITE setSftpUsesPassword NOTIFY changed)
    Q_PROPERTY(QString sftpKeyPath READ sftpKeyPath WRITE setSftpKeyPath NOTIFY changed)
    Q_PROPERTY(QString sftpPassword READ sftpPassword WRITE setSftpPassword NOTIFY changed)
    // Why the host, port, login name or key path cannot be used, in the form's language; empty
    // while they can (or are blank). One line under the user row shows it: the server's problem
    // (host or port) first, else the login's (name or key path).
    Q_PROPERTY(QString sftpProblem READ sftpProblem NOTIFY changed)
    // What the host-key box says while it shows no keys (not probed, the probe failed).
    Q_PROPERTY(QString hostKeyText READ hostKeyText NOTIFY changed)
    // The keys shown, each {fingerprint, key}: its SHA256 fingerprint as ssh prints it, and the
    // key ("<type> <base64>").
    Q_PROPERTY(QVariantList hostKeys READ hostKeys NOTIFY changed)
    // The heading above the keys; empty while none are shown.
    Q_PROPERTY(QString hostKeysHeading READ hostKeysHeading NOTIFY changed)
    // "The server's key changed from SHA256:… to SHA256:…" while the probed keys would replace a
    // pinned key by another; empty otherwise.
    Q_PROPERTY(QString hostKeyChange READ hostKeyChange NOTIFY changed)
    Q_PROPERTY(bool isScanningSSH READ isScanningSSH NOTIFY changed)
    Q_PROPERTY(bool probeEnabled READ probeEnabled NOTIFY changed)

    // The restic address the form describes; empty while it cannot form one.
    Q_PROPERTY(QString targetURIPreview READ targetURIPreviewText NOTIFY changed)
    // While there is no address: which fields it still needs, a quiet line in its place; empty
    // for the local group, which shows no address.
    Q_PROPERTY(QString addressPlaceholder READ addressPlaceholder NOTIFY changed)

public:
    enum class FieldFocus { endpoint, bucket };

    // What the host-key probe runs: the system's ssh-keyscan (SSHHostKeyScanner) unless a test
    // replaces it.
    using HostKeyScanner = SSHHostKeyProbe::Scanner;

    explicit ProviderFormFieldsViewState(QObject *parent = nullptr);
    ~ProviderFormFieldsViewState() override;

    const ProviderFormDraft &draft() const { return m_draft; }
    // Replaces the draft (a reset for another preset, an autofill): the derivations run, and a
    // running host-key probe is stopped (its answer was for another location).
    void setDraft(const ProviderFormDraft &draft);
    // The draft the form starts with; no derivation runs for it.
    void setInitialDraft(const ProviderFormDraft &draft);
    // applyDefaults() for the preset, through setDraft().
    void resetForPreset(StorageProviderPreset preset);

    AppLanguage language() const { return m_language; }
    void setLanguage(AppLanguage language);
    QString languageRaw() const { return rawValue(m_language); }
    void setLanguageRaw(const QString &raw);
    bool editMode() const { return m_editMode; }
    void setEditMode(bool editMode);

    QVariantMap texts() const;
    QString presetRaw() const { return rawValue(m_draft.preset); }
    QString group() const;
    QString s3Kind() const;

    QString displayName() const { return m_draft.displayName; }
    void setDisplayName(const QString &text);
    QString localPath() const { return m_draft.localPath; }
    void setLocalPath(const QString &text);
    bool autoBackupOnMount() const { return m_draft.autoBackupOnMount; }
    void setAutoBackupOnMount(bool on);
    // A path on a removable drive ("~" expanded), where the drive can come and go.
    bool autoBackupRowVisible() const;
    QString autoBackupSubtitle() const;
    bool autoBackupShownOn() const { return autoBackupRowVisible() && m_draft.autoBackupOnMount; }
    QString localPathWarning() const { return m_localPathWarning; }
    void setLocalPathWarning(const QString &text);

    QString r2AccountID() const { return m_draft.r2AccountID; }
    Q_INVOKABLE void editR2AccountID(const QString &text);
    QString endpoint() const { return m_draft.endpoint; }
    QString region() const { return m_draft.region; }
    void setRegion(const QString &text);
    QString bucket() const { return m_draft.bucket; }
    QString prefix() const { return m_draft.prefix; }
    void setPrefix(const QString &text);
    QString accessKeyID() const { return m_draft.accessKeyID; }
    void setAccessKeyID(const QString &text);
    QString secretAccessKey() const { return m_draft.secretAccessKey; }
    void setSecretAccessKey(const QString &text);
    bool pathStyle() const { return m_draft.bucketLookup == S3BucketLookupStyle::path; }
    void setPathStyle(bool on);
    QVariantList regionOptions() const;

    QString sftpHost() const { return m_draft.sftpHost; }
    void setSftpHost(const QString &text);
    QString sftpPort() const { return m_draft.sftpPort; }
    void setSftpPort(const QString &text);
    QString sftpUser() const { return m_draft.sftpUser; }
    void setSftpUser(const QString &text);
    QString sftpPath() const { return m_draft.sftpPath; }
    void setSftpPath(const QString &text);
    bool sftpUsesPassword() const { return m_draft.sftpAuthMethod == SFTPAuthMethod::password; }
    void setSftpUsesPassword(bool password);
    QString sftpKeyPath() const { return m_draft.sftpKeyPath; }
    void setSftpKeyPath(const QString &text);
    QString sftpPassword() const { return m_draft.sftpPassword; }
    void setSftpPassword(const QString &text);
    QString sftpProblem() const;
    // Why the form cannot be tested or saved, for the line beside a disabled button: a value it
    // refuses (named in the form's own line), or what is missing; empty while it is complete. In
    // edit mode a blank secret may fall back on the stored one.
    QString connectionBlockedReason() const;
    QString sftpServerProblem() const;
    QString sftpLoginProblem() const;
    QString hostKeyText() const;
    QVariantList hostKeys() const;
    QString hostKeysHeading() const;
    QString hostKeyChange() const;
    // The same as lines of their own: {text, code}, each fingerprint whole on a line set in the
    // monospaced face (code true), for an alert that asks about the change.
    QVariantList hostKeyChangeLines() const;
    bool isScanningSSH() const { return m_hostKeyProbe.isRunning(); }
    // Host-key probes whose threads have not returned yet, stopped ones included.
    int runningWorkCount() const { return m_hostKeyProbe.runningWorkCount(); }
    bool probeEnabled() const;

    std::optional<QString> targetURIPreview() const { return m_draft.targetURIPreview(); }
    QString targetURIPreviewText() const { return targetURIPreview().value_or(QString()); }
    QString addressPlaceholder() const;

    // The endpoint and bucket fields synchronise when their text changes by two or more
    // characters at once (a paste, the deletion of a selection), when submitted with Return and
    // when the keyboard focus leaves them.
    Q_INVOKABLE void editEndpoint(const QString &text);
    Q_INVOKABLE void editBucket(const QString &text);
    Q_INVOKABLE void submitEndpoint();
    Q_INVOKABLE void submitBucket();
    // "endpoint" or "bucket" gained or lost the keyboard focus.
    Q_INVOKABLE void fieldFocusChanged(const QString &field, bool hasFocus);
    void setFocusedField(std::optional<FieldFocus> field);
    Q_INVOKABLE void pickRegion(const QString &regionID);

    // Where the folder and key panels open: the removable drives' folder for an empty local
    // path, the user's ".ssh" folder (when it exists) for an empty key path; otherwise an empty
    // address, which leaves it to the system.
    QUrl folderPanelStartFolder() const;
    QUrl keyPanelStartFolder() const;
    void chooseLocalFolder(const QUrl &folder);
    // "Browse…" of the local path: one folder, in the application's picker; the chosen folder
    // becomes the path.
    Q_INVOKABLE void browseLocalFolder();
    FilePicker *folderPicker() const { return m_folderPicker; }
    // "Select Key…": one file, in a picker that shows hidden files so "~/.ssh" can be reached;
    // the chosen file becomes the key path.
    Q_INVOKABLE void selectKey();
    FilePicker *keyPicker() const { return m_keyPicker; }

    // Asks the SFTP server for its host keys and shows them (or why it failed) in the host-key
    // box. The keys shown are the ones a test or save of this form pins (while host and port
    // stay the probed ones); no file is written here.
    Q_INVOKABLE void probeHost();
    // The keys a stored location has pinned for the server `hostPattern`
    // (SSHKnownHostsFile::hostPattern): the box shows them until a probe, while the form names
    // that server. The revoked keys, those a known-hosts file revokes for the server, are never
    // pinned: a probe's keys leave them out.
    void setStoredHostKeys(const QString &hostPattern, const QStringList &hostKeys,
                           const QStringList &revokedKeys = {});
    // Stops a running probe; its answer is dropped (the sheet closes, the location changes).
    Q_INVOKABLE void cancelHostKeyProbe();
    // Replaces the system's ssh-keyscan (tests).
    void setHostKeyScanner(HostKeyScanner scanner) { m_hostKeyProbe.setScanner(std::move(scanner)); }

signals:
    // Anything shown changed.
    void changed();
    // The draft's value changed (the embedding screen clears its test result).
    void draftChanged();

private:
    void edit(const std::function<void(ProviderFormDraft &)> &change);
    void commit(ProviderFormDraft next);
    // Shows the probe's answer in the form's language and keeps the keys it found for pinning.
    void finishProbe(const SSHHostKeyProbe::Answer &answer);
    // The keys the box shows: the last probe's, or the pinned ones while the form names their
    // server; nothing while it shows a text instead.
    std::optional<QStringList> shownHostKeys() const;
    // The pinned keys, while the form names their server.
    QStringList pinnedHostKeysOfServer() const;
    // The pinned key's fingerprint and the probed one that replaces it, when a probe found another.
    std::optional<std::pair<QString, QString>> changedHostKey() const;
    // The login name, for the removable drives' folder ("/media/<user>").
    static const QString &currentUserName();
    LocalizedText localized{[this] { return m_language; }};

    ProviderFormDraft m_draft;
    AppLanguage m_language = AppLanguage::system;
    bool m_editMode = false;
    QString m_localPathWarning;
    std::optional<FieldFocus> m_focusedField;
    QString m_storedHostKeyPattern;
    QStringList m_storedHostKeys;
    QStringList m_storedRevokedKeys;
    FilePicker *m_keyPicker = nullptr;
    FilePicker *m_folderPicker = nullptr;
    // Last, so that it is destroyed first: its threads end while the rest of the form is whole.
    SSHHostKeyProbe m_hostKeyProbe;
};

} // namespace halvet
