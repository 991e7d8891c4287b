#pragma once

#include "LocationSheetState.h"
#include "Views/Components/KeyDraft.h"
#include "Views/Components/ViewWorkerThreads.h"

#include "Coordinator/StoredSecretsReading.h"

#include "Persistence/RepositoryProfile.h"
#include "Storage/RepositorySecrets.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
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
// through the view model. A stored master key is never changed here; one the keyring lacks can be
// entered (or filled from a recovery kit), is checked by the connection test and stored by the
// save.
//
// The sheet reads the location's keyring item through the coordinator, on a worker thread of its
// own, once when it opens; until that read is done the stored secrets count as present. A keyring
// that could not be read (locked) counts as holding none, but its master key as locked, not missing.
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
    // The keyring lacks the master key: the key card takes it.
    Q_PROPERTY(bool entersMasterKey READ entersMasterKey NOTIFY changed)
    // The recovery kit's note as it would read, while a master key is entered here: the sheet keeps
    // its room, so that nothing moves when it comes; empty otherwise.
    Q_PROPERTY(QString recoveryKitNoteRoom READ recoveryKitNoteRoom NOTIFY changed)
    Q_PROPERTY(KeyDraft *key READ key CONSTANT)

    Q_PROPERTY(bool testEnabled READ testEnabled NOTIFY changed)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY changed)
    Q_PROPERTY(QString sheetError READ sheetErrorText NOTIFY changed)
    // The alert that asks before values are saved that a test found no repository at, whose new
    // address holds a repository the location's key does not open or could not be reached, whose
    // credentials the server refused in the test, or whose probed host key replaces another pinned
    // one.
    Q_PROPERTY(bool isConfirmingSave READ isConfirmingSave NOTIFY changed)
    // The alert's texts: {title, message, confirm}.
    Q_PROPERTY(QVariantMap saveQuestion READ saveQuestion NOTIFY changed)
    // Why Save Changes (and so Test Connection) is disabled, beside it; empty while it is enabled
    // or a save runs.
    Q_PROPERTY(QString saveBlockedReason READ saveBlockedReason NOTIFY changed)

public:
    EditLocationSheetState(Parts parts, RepositoryProfile repository, QObject *parent = nullptr);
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
    // The keyring could not be read (locked): the master key is not known to be missing.
    bool isKeyringUnreadable() const { return m_keyringUnreadable; }
    // Whether a blank secret field can fall back on a stored secret for the form as it is now.
    bool hasStoredSecretForCurrentDraft() const;
    QString storedSecretHint() const;
    // The master key's fingerprint and whether the keyring holds it, lacks it or is locked.
    QString keyLine() const;
    // The keyring was read and lacks the master key.
    bool entersMasterKey() const;
    QString recoveryKitNoteRoom() const;
    // The master key typed (or filled from a kit) while the keyring lacks it.
    KeyDraft *key() const { return m_key; }
    // "Fill from recovery kit" of the key card: the picker of the kit's PDF; the kit's key fills
    // the field (the connection stays as the form holds it).
    Q_INVOKABLE void chooseRecoveryKit();
    void autofillFromRecoveryKitPDF(const QUrl &file);
    // The last test, still standing, opened the repository with the key typed now.
    bool isEnteredKeyVerified() const;

    bool testEnabled() const;
    Q_INVOKABLE void startConnectionTest();

    bool isSaving() const { return m_isSaving; }
    bool saveEnabled() const;
    QString saveBlockedReason() const;
    std::optional<QString> sheetError() const { return m_sheetError; }
    QString sheetErrorText() const { return m_sheetError.value_or(QString()); }
    // Saves. A new address no test has reached yet is tested first; the save then asks when
    // the test of the values found no repository there, found at the new address a repository
    // the location's key does not open, or could not reach the new address, and then when a
    // probed host key would replace another one the location has pinned. An address another
    // location reaches already is refused by the coordinator, naming it.
    Q_INVOKABLE void save();
    bool isConfirmingSave() const { return m_saveQuestion != SaveQuestion::none; }
    QVariantMap saveQuestion() const;
    // The save waits for the test of the new address it started.
    bool isTestingBeforeSave() const { return m_savesAfterTest && isTesting(); }
    // The alert's action: saves all the same.
    Q_INVOKABLE void confirmSave();
    // The alert closed any other way: nothing is saved.
    Q_INVOKABLE void closeSaveConfirmation();
    AsyncTask<> saveChanges();
    // The secrets a save passes: none when the access key, the secret key, the SSH password and
    // an entered master key are all empty.
    std::optional<RepositorySecrets> updatedSecrets() const;

    // The header's close symbol, Cancel and Escape.
    Q_INVOKABLE void close();
    // The kit is made of the stored master key: without one the sheet says why instead.
    Q_INVOKABLE void exportRecoveryKit();

protected:
    LocationConnectionTest::Verdict verdictOf(const ConnectionProbeResult &result) const override;

private:
    // What a save does, in this order; a question stops it until the user answers.
    enum class SaveStep { testNewAddress, askAboutAddress, askAboutHostKey, store };
    enum class SaveQuestion { none, noRepository, otherRepository, unreachable, credentialsRefused, hostKeyChanged };

    void continueSave(SaveStep from);
    // The form names another restic address than the location's.
    bool addressChanged() const;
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
    const std::function<StoredSecretsReading()> m_readStoredSecrets;
    KeyDraft *const m_key;
    // The key the running or last test was given (empty: the stored one).
    QString m_testedKey;

    bool m_hasStoredMasterKey = true;
    bool m_hasStoredS3Secret = true;
    bool m_hasStoredSFTPPassword = true;
    bool m_hasReadStoredSecrets = false;
    bool m_keyringUnreadable = false;

    bool m_isSaving = false;
    // Save started the running test: its end continues the save.
    bool m_savesAfterTest = false;
    SaveQuestion m_saveQuestion = SaveQuestion::none;
    // The question asked last: the alert reports its closing before its action.
    SaveQuestion m_askedQuestion = SaveQuestion::none;
    // What the test met at the new address (or the credentials it refused), for the question about it.
    QString m_unreachableReason;
    // The new address answered without a repository there, rather than not at all.
    bool m_unreachableHoldsNoRepository = false;
    std::optional<QString> m_sheetError;
    // A keyring read waits for its unlock prompt as long as the user lets it: the sheet closes
    // without waiting, and the answer is dropped when it comes.
    ViewWorkerThreads m_workers;
};

} // namespace halvet
