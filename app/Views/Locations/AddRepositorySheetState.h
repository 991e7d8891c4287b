#pragma once

#include "LocationSheetState.h"
#include "ViewModels/PlanDraft.h"
#include "ViewModels/WorkerThreads.h"

#include "Security/ParsedRecoveryKit.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <stop_token>

namespace halvet {

// The rules of the add-location sheet: initialize a new restic repository at a location or
// connect one that exists there, with the provider tiles and form, the optional connection
// test, the master key (generated or typed, or the existing repository's passphrase, which a
// recovery kit can fill in), the confirmation that the key is kept safe, and the submission
// through the view model. Opened from the plan editor, the sheet returns to the editor's draft.
//
// The sheet counts as closed once the view model's active sheet is no longer this one: a
// running test and host-key probe stop then, and a submission still running stores the
// location but no longer moves the window anywhere.
class AddRepositorySheetState : public LocationSheetState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The sheet router gives the sheet its state.")

    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
    // "initialize" or "importExisting".
    Q_PROPERTY(QString mode READ modeRaw WRITE setModeRaw NOTIFY changed)
    Q_PROPERTY(bool returnsToPlan READ returnsToPlan CONSTANT)
    // {preset, name, selected} per provider tile, in tile order.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    Q_PROPERTY(QString focusToken READ focusToken NOTIFY changed)

    Q_PROPERTY(bool useRandomMasterKey READ useRandomMasterKey WRITE setUseRandomMasterKey NOTIFY changed)
    Q_PROPERTY(QString masterKey READ masterKey WRITE setMasterKey NOTIFY changed)
    Q_PROPERTY(QString importPassphrase READ importPassphrase WRITE setImportPassphrase NOTIFY changed)
    Q_PROPERTY(bool keyConfirmed READ keyConfirmed WRITE setKeyConfirmed NOTIFY changed)
    Q_PROPERTY(QString recoveryKitImportNotice READ recoveryKitImportNoticeText NOTIFY changed)
    Q_PROPERTY(QString strengthText READ strengthText NOTIFY changed)
    // The estimate reaches 90 bits: the strength line is green, else orange.
    Q_PROPERTY(bool strengthIsHigh READ strengthIsHigh NOTIFY changed)

    Q_PROPERTY(bool testEnabled READ testEnabled NOTIFY changed)

    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    Q_PROPERTY(bool submitEnabled READ submitEnabled NOTIFY changed)
    Q_PROPERTY(QString sheetError READ sheetErrorText NOTIFY changed)

public:
    enum class Mode { initialize, importExisting };

    // The repository password of a connection test without a typed one.
    static QString placeholderTestPassword() { return QStringLiteral("test"); }

    AddRepositorySheetState(BackupWorkbenchViewModel *viewModel, std::optional<PlanDraft> returningToPlanDraft,
                            QObject *parent = nullptr);
    ~AddRepositorySheetState() override;

    QVariantMap texts() const;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    QString modeRaw() const;
    void setModeRaw(const QString &raw);
    bool returnsToPlan() const { return m_returningToPlanDraft.has_value(); }
    QVariantList tiles() const;
    Q_INVOKABLE void pickPreset(const QString &presetRaw);
    QString focusToken() const;

    bool useRandomMasterKey() const { return m_useRandomMasterKey; }
    void setUseRandomMasterKey(bool random);
    QString masterKey() const { return m_masterKey; }
    void setMasterKey(const QString &key);
    QString importPassphrase() const { return m_importPassphrase; }
    void setImportPassphrase(const QString &passphrase);
    bool keyConfirmed() const { return m_keyConfirmed; }
    void setKeyConfirmed(bool confirmed);
    Q_INVOKABLE void regenerateKey();
    Q_INVOKABLE void copyKey();
    // What "Copy Key" does with the key (the view model's clipboard, marked sensitive).
    void setCopyToClipboard(std::function<void(const QString &text)> copy) { m_copyToClipboard = std::move(copy); }
    std::optional<QString> recoveryKitImportNotice() const { return m_recoveryKitImportNotice; }
    QString recoveryKitImportNoticeText() const { return m_recoveryKitImportNotice.value_or(QString()); }
    // The repository password of a test and of the submission: the passphrase when importing,
    // the master key otherwise.
    QString activePassword() const;
    QString strengthText() const;
    bool strengthIsHigh() const;

    // The autofill from a recovery kit: the first call before the open panel shows, the second
    // with the file the user chose (reading and parsing run on a worker thread).
    Q_INVOKABLE void beginRecoveryKitAutofill();
    Q_INVOKABLE void autofillFromRecoveryKitPDF(const QUrl &file);
    // Fills the sheet from a kit that was read.
    void applyRecoveryKit(const ParsedRecoveryKit &kit);
    // Whether a kit is being read.
    bool isReadingRecoveryKit() const { return m_isReadingRecoveryKit; }

    bool testEnabled() const;
    // Starts a test, replacing a running one; only the newest test writes its verdict.
    Q_INVOKABLE void startConnectionTest();

    bool isSubmitting() const { return m_isSubmitting; }
    bool canSubmit() const;
    bool submitEnabled() const { return canSubmit() && !m_isSubmitting; }
    std::optional<QString> sheetError() const { return m_sheetError; }
    QString sheetErrorText() const { return m_sheetError.value_or(QString()); }
    // The primary button.
    Q_INVOKABLE void submit();
    AsyncTask<> runSubmission();
    // The close symbol and Cancel (Escape): back to the plan editor's draft, or closed.
    Q_INVOKABLE void cancelAndReturn();

protected:
    LocationConnectionTest::Verdict verdictOf(const ConnectionProbeResult &result) const override;

private:
    void clearTestResult();
    void setKeyFields(const QString &masterKey, const QString &importPassphrase);

    const std::optional<PlanDraft> m_returningToPlanDraft;

    Mode m_mode = Mode::initialize;
    bool m_useRandomMasterKey = true;
    QString m_masterKey;
    QString m_importPassphrase;
    bool m_keyConfirmed = false;
    std::optional<QString> m_recoveryKitImportNotice;
    bool m_isReadingRecoveryKit = false;
    std::function<void(const QString &)> m_copyToClipboard;

    bool m_isSubmitting = false;
    std::optional<QString> m_sheetError;
    WorkerThreads m_workers;
};

} // namespace halvet
