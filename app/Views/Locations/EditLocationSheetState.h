#pragma once

#include "LocationSheetState.h"
#include "Views/Components/ViewWorkerThreads.h"

#include "Persistence/RepositoryProfile.h"
#include "Storage/RepositorySecrets.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace halvet {

// The rules of the edit-location sheet: the location's name, connection and secrets in the
// provider form, which secrets the keyring already holds (a blank secret field keeps the stored
// one), the connection test with the secrets that would be in effect after saving, and the save
// through the view model. The master key is never changed here.
//
// The sheet reads the location's keyring item through the coordinator, on a worker thread of its
// own, once when it opens; until that read is done the stored secrets count as present.
class EditLocationSheetState : public LocationSheetState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The sheet router gives the sheet its state.")

    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
    Q_PROPERTY(QString preset READ presetRaw NOTIFY changed)
    Q_PROPERTY(QString focusToken READ focusToken NOTIFY changed)
    // The orange hint about a secret the form needs and the keyring lacks; empty when none.
    Q_PROPERTY(QString storedSecretHint READ storedSecretHint NOTIFY changed)
    Q_PROPERTY(QString keyLine READ keyLine NOTIFY changed)

    Q_PROPERTY(bool testEnabled READ testEnabled NOTIFY changed)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY changed)
    Q_PROPERTY(QString sheetError READ sheetErrorText NOTIFY changed)
    // The alert that asks before the values are saved whose test found no repository.
    Q_PROPERTY(bool isConfirmingSave READ isConfirmingSave NOTIFY changed)

public:
    EditLocationSheetState(BackupWorkbenchViewModel *viewModel, RepositoryProfile repository, QObject *parent = nullptr);
    ~EditLocationSheetState() override;

    const RepositoryProfile &repository() const { return m_repository; }
    QVariantMap texts() const;
    QString presetRaw() const;
    QString focusToken() const;

    // Whether the keyring holds a non-blank master key, S3 secret key, or SSH password, for the
    // location.
    bool hasStoredMasterKey() const { return m_hasStoredMasterKey; }
    bool hasStoredS3Secret() const { return m_hasStoredS3Secret; }
    bool hasStoredSFTPPassword() const { return m_hasStoredSFTPPassword; }
    bool hasReadStoredSecrets() const { return m_hasReadStoredSecrets; }
    // Whether a blank secret field can fall back on a stored secret for the form as it is now.
    bool hasStoredSecretForCurrentDraft() const;
    QString storedSecretHint() const;
    // The master key's fingerprint and whether the keyring holds it.
    QString keyLine() const;

    bool testEnabled() const;
    Q_INVOKABLE void startConnectionTest();

    bool isSaving() const { return m_isSaving; }
    bool saveEnabled() const;
    std::optional<QString> sheetError() const { return m_sheetError; }
    QString sheetErrorText() const { return m_sheetError.value_or(QString()); }
    // Saves, or first asks when the connection test of the values found no repository there.
    Q_INVOKABLE void save();
    bool isConfirmingSave() const { return m_isConfirmingSave; }
    // The alert's action: saves all the same.
    Q_INVOKABLE void confirmSave();
    // The alert closed any other way: nothing is saved.
    Q_INVOKABLE void closeSaveConfirmation();
    AsyncTask<> saveChanges();
    // The secrets a save passes: none when the access key, the secret key and the SSH password
    // are all empty.
    std::optional<RepositorySecrets> updatedSecrets() const;

    // The header's close symbol, Cancel and Escape.
    Q_INVOKABLE void close();
    Q_INVOKABLE void exportRecoveryKit();

protected:
    LocationConnectionTest::Verdict verdictOf(const ConnectionProbeResult &result) const override;

private:
    void readStoredSecrets();
    // The host keys the location has pinned, read from its known-hosts file on a worker thread,
    // for the form's host-key box.
    void readPinnedHostKeys();
    // What the connection test of the form as it is now would probe, but the stored secrets;
    // nothing while the form holds no location.
    std::optional<LocationConnectionTest::Subject> testSubject() const;
    AsyncTask<> testUpdatedConnection(quint64 generation, std::stop_token cancel);

    const RepositoryProfile m_repository;
    // The coordinator's read of the location's stored secrets; empty without a view model.
    const std::function<std::optional<RepositorySecrets>()> m_readStoredSecrets;

    bool m_hasStoredMasterKey = true;
    bool m_hasStoredS3Secret = true;
    bool m_hasStoredSFTPPassword = true;
    bool m_hasReadStoredSecrets = false;

    bool m_isSaving = false;
    bool m_isConfirmingSave = false;
    std::optional<QString> m_sheetError;
    // A keyring read waits for its unlock prompt as long as the user lets it: the sheet closes
    // without waiting, and the answer is dropped when it comes.
    ViewWorkerThreads m_workers;
};

} // namespace halvet
