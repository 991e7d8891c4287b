#pragma once

#include "RecoveryKitAutofill.h"
#include "ViewWorkerThreads.h"

#include "Localization/AppLanguage.h"
#include "Security/ParsedRecoveryKit.h"
#include "Storage/StorageProviderPreset.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace halvet {

class FilePicker;

// The key a storage location gets while the add-location sheet or the first-run wizard sets it
// up: for a new repository a generated master key or a passphrase of the user's own, for an
// existing one (importing) its passphrase, which a recovery kit can fill in; and the user's
// confirmation that the key is kept safe.
//
// The confirmation holds only for the key it was given for: every change of the key in effect
// (a new key, a typed character, the other mode, a kit) takes it away, and the screen's own rule
// (setOnKeyChange) clears what else belonged to the old key.
class KeyDraft : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The screen that sets up the key gives its draft.")

    Q_PROPERTY(bool importing READ importing NOTIFY changed)
    Q_PROPERTY(bool useRandomKey READ useRandomKey WRITE setUseRandomKey NOTIFY changed)
    Q_PROPERTY(QString masterKey READ masterKey WRITE setMasterKey NOTIFY changed)
    Q_PROPERTY(QString importPassphrase READ importPassphrase WRITE setImportPassphrase NOTIFY changed)
    Q_PROPERTY(bool confirmed READ confirmed WRITE setConfirmed NOTIFY changed)
    Q_PROPERTY(QString strengthText READ strengthText NOTIFY changed)
    // The estimate reaches 90 bits: the strength line is green, else orange.
    Q_PROPERTY(bool strengthIsHigh READ strengthIsHigh NOTIFY changed)
    // What a recovery kit filled in; empty when none did.
    Q_PROPERTY(QString recoveryKitNotice READ recoveryKitNoticeText NOTIFY changed)

public:
    // A generated key, not yet confirmed, for a new repository.
    explicit KeyDraft(QObject *parent = nullptr);

    void setLanguage(AppLanguage language);
    // The screen shows the recovery kit's notice above the location's fields (the wizard), not
    // below them.
    void setNoticeAboveFields(bool above) { m_noticeAboveFields = above; }

    bool importing() const { return m_importing; }
    void setImporting(bool importing);
    bool useRandomKey() const { return m_useRandomKey; }
    // Generated (a new key) or typed (starting empty).
    void setUseRandomKey(bool random);
    QString masterKey() const;
    void setMasterKey(const QString &key);
    QString importPassphrase() const { return m_importPassphrase; }
    void setImportPassphrase(const QString &passphrase);
    bool confirmed() const { return m_confirmed; }
    void setConfirmed(bool confirmed);
    Q_INVOKABLE void regenerate();

    // The key in effect, exactly as held (whitespace at either end is part of it): the passphrase
    // when importing, the master key otherwise.
    QString activeKey() const;
    // Confirmed, for a key that is not blank.
    bool isComplete() const;
    // What the key still needs, as a footer says why its Next or Add is off; empty once complete.
    QString incompleteReason() const;
    QString strengthText() const;
    bool strengthIsHigh() const;

    // "Copy Key": the master key to `copy` (the view model's clipboard, marked sensitive).
    void setCopyToClipboard(std::function<void(const QString &key)> copy) { m_copyToClipboard = std::move(copy); }
    Q_INVOKABLE void copyKey();
    // What else a change of the key in effect clears, besides the confirmation.
    void setOnKeyChange(std::function<void()> rule) { m_onKeyChange = std::move(rule); }

    std::optional<QString> recoveryKitNotice() const { return m_recoveryKitNotice; }
    QString recoveryKitNoticeText() const { return m_recoveryKitNotice.value_or(QString()); }
    void clearRecoveryKitNotice();
    // Reads the kit in `file` on a worker thread; `done` gets the kit or the reason it could not
    // be read, on the GUI thread while this draft lives, keeps the mode the read began in and no
    // later read began: the newest request wins, and the answer of a read it overtook (or one
    // read for the other mode) is dropped.
    void readRecoveryKit(const QUrl &file, RecoveryKitAutofill::Done done);
    // The application's picker of one PDF file, for a kit; `chosen` gets the file picked (a
    // cancelled picker says nothing).
    void chooseRecoveryKit(std::function<void(const QUrl &file)> chosen);
    FilePicker *recoveryKitPicker() const { return m_recoveryKitPicker; }
    // A read is still under way, also one whose answer will be dropped.
    bool isReadingRecoveryKit() const { return m_recoveryKitReadsRunning > 0; }
    // The kit is the saved copy of its key: the passphrase becomes the kit's key, confirmed, and
    // the notice says what was filled into a form of `preset`.
    void applyRecoveryKit(const ParsedRecoveryKit &kit, StorageProviderPreset preset);
    // The note applyRecoveryKit() leaves for a kit of that preset, for a screen that keeps its room.
    QString recoveryKitNoticeAfterKit(StorageProviderPreset preset) const
    {
        return RecoveryKitAutofill::notice(preset, m_language, m_noticeAboveFields);
    }

signals:
    void changed();

private:
    // The key in effect is another one now.
    void keyChanged();

    AppLanguage m_language = AppLanguage::system;
    bool m_noticeAboveFields = false;
    bool m_importing = false;
    bool m_useRandomKey = true;
    // The generated key is made when it is first read: a draft that is never shown draws nothing
    // from the system's random source.
    mutable std::optional<QString> m_masterKey;
    QString m_importPassphrase;
    bool m_confirmed = false;
    std::function<void(const QString &)> m_copyToClipboard;
    std::function<void()> m_onKeyChange;

    std::optional<QString> m_recoveryKitNotice;
    int m_recoveryKitReadsRunning = 0;
    // Counts the reads begun and the mode changes: the answer of a read that a later read or a
    // change of mode overtook is dropped.
    quint64 m_recoveryKitRead = 0;
    FilePicker *m_recoveryKitPicker = nullptr;
    std::function<void(const QUrl &)> m_recoveryKitChosen;
    // A kit on a drive that does not answer keeps its read waiting: the screen closes all the same.
    ViewWorkerThreads m_workers;
};

} // namespace halvet
