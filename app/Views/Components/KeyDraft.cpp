/*
 * Keeps what a key form has entered and tells its views of changes through one signal, changed().
 * A setter returns early on an equal value, otherwise stores it, calls keyChanged() where the key
 * may be another one, and emits changed() last, so a view that reads back finds the confirmation
 * already withdrawn. The strength, the completeness and the reason for a missing one are computed
 * on demand from activeKey(). Recovery kits are read on worker threads under a running number,
 * which decides on arrival whether an answer still counts.
 */
#include "KeyDraft.h"

#include "KeyStrengthLine.h"

#include "Security/MasterKeyGenerator.h"
#include "Services/FilePicker.h"

#include <QPointer>

namespace halvet {

namespace {

constexpr int kKeyGroups = 13;

QString newMasterKey()
{
    return MasterKeyGenerator::generateRecoveryKey(kKeyGroups);
}

} // namespace

KeyDraft::KeyDraft(QObject *parent)
    : QObject(parent)
{
}

QString KeyDraft::masterKey() const
{
    // An unset optional means "not generated yet"; an empty string is a typed key that is still
    // blank. Testing for emptiness instead would put a generated key into the user's empty field.
    if (!m_masterKey)
        m_masterKey = newMasterKey();
    return *m_masterKey;
}

void KeyDraft::setLanguage(AppLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    emit changed();
}

void KeyDraft::keyChanged()
{
    // Withdrawn before the screen's rule runs, so a rule that reads this draft finds it
    // unconfirmed. The callers emit changed() themselves.
    m_confirmed = false;
    if (m_onKeyChange)
        m_onKeyChange();
}

void KeyDraft::setImporting(bool importing)
{
    if (importing == m_importing)
        return;
    m_importing = importing;
    // A kit still being read belongs to the mode that was left: its answer is dropped.
    ++m_recoveryKitRead;
    keyChanged();
    emit changed();
}

void KeyDraft::setUseRandomKey(bool random)
{
    if (random == m_useRandomKey)
        return;
    m_useRandomKey = random;
    // Typing starts from an empty string, not from a reset optional, which masterKey() would fill
    // with a generated key.
    m_masterKey = random ? newMasterKey() : QString();
    keyChanged();
    emit changed();
}

void KeyDraft::setMasterKey(const QString &key)
{
    // While no key has been generated the optional is unset and equals no string, so even an empty
    // `key` is stored here.
    if (key == m_masterKey)
        return;
    m_masterKey = key;
    keyChanged();
    emit changed();
}

void KeyDraft::setImportPassphrase(const QString &passphrase)
{
    if (passphrase == m_importPassphrase)
        return;
    m_importPassphrase = passphrase;
    keyChanged();
    emit changed();
}

void KeyDraft::regenerate()
{
    m_masterKey = newMasterKey();
    keyChanged();
    emit changed();
}

void KeyDraft::setConfirmed(bool confirmed)
{
    if (confirmed == m_confirmed)
        return;
    m_confirmed = confirmed;
    emit changed();
}

QString KeyDraft::activeKey() const
{
    return m_importing ? m_importPassphrase : masterKey();
}

bool KeyDraft::isComplete() const
{
    // Trimming serves the blank test only: three spaces count as no key, while " ab " passes and
    // keeps its spaces.
    return m_confirmed && !activeKey().trimmed().isEmpty();
}

QString KeyDraft::incompleteReason() const
{
    if (activeKey().trimmed().isEmpty())
        return m_importing ? localized(m_language, QStringLiteral("请先输入仓库密码"), QStringLiteral("Enter the repository passphrase first"))
                           : localized(m_language, QStringLiteral("请先输入主密钥"), QStringLiteral("Enter a master key first"));
    if (!m_confirmed)
        return localized(m_language, QStringLiteral("请先勾选已妥善保存密钥"), QStringLiteral("Confirm that the key is stored safely first"));
    return {};
}

QString KeyDraft::strengthText() const
{
    return KeyStrengthLine::text(activeKey(), m_language);
}

bool KeyDraft::strengthIsHigh() const
{
    return KeyStrengthLine::isHigh(activeKey());
}

void KeyDraft::copyKey()
{
    if (m_copyToClipboard)
        m_copyToClipboard(masterKey());
}

void KeyDraft::clearRecoveryKitNotice()
{
    if (!m_recoveryKitNotice)
        return;
    m_recoveryKitNotice.reset();
    emit changed();
}

void KeyDraft::chooseRecoveryKit(std::function<void(const QUrl &)> chosen)
{
    // Replaced at each call, while the picker is made and connected once: the connected lambda
    // reads this member, so a pick goes to the latest `chosen`.
    m_recoveryKitChosen = std::move(chosen);
    if (!m_recoveryKitPicker) {
        m_recoveryKitPicker = new FilePicker(this);
        m_recoveryKitPicker->setNameFilter(QStringLiteral("PDF (*.pdf)"));
        connect(m_recoveryKitPicker, &FilePicker::picked, this, [this](const QStringList &paths) {
            if (!paths.isEmpty() && m_recoveryKitChosen)
                m_recoveryKitChosen(QUrl::fromLocalFile(paths.first()));
        });
    }
    // Set at each opening, since the language may have changed after the picker was made.
    m_recoveryKitPicker->setTitle(
        localized(m_language, QStringLiteral("选择应急恢复文档 PDF"), QStringLiteral("Choose Recovery Kit PDF")));
    m_recoveryKitPicker->open(FilePicker::Mode::OneFile);
}

void KeyDraft::readRecoveryKit(const QUrl &file, RecoveryKitAutofill::Done done)
{
    if (!file.isLocalFile())
        return;
    ++m_recoveryKitReadsRunning;
    const QPointer<KeyDraft> self(this);
    // With reads 4 and 5 begun in turn, the answer of 4 finds the counter at 5 and is dropped.
    const quint64 read = ++m_recoveryKitRead;
    RecoveryKitAutofill::read(m_workers.threads(), QPointer<QObject>(this), file.toLocalFile(),
                              [self, read, done = std::move(done)](const std::optional<ParsedRecoveryKit> &kit,
                                                                   const QString &failure) {
                                  if (!self)
                                      return;
                                  // Counted down before the numbers are compared, so that a
                                  // dropped answer also ends its read for isReadingRecoveryKit().
                                  --self->m_recoveryKitReadsRunning;
                                  if (read == self->m_recoveryKitRead)
                                      done(kit, failure);
                              });
}

void KeyDraft::applyRecoveryKit(const ParsedRecoveryKit &kit, StorageProviderPreset preset)
{
    m_importPassphrase = kit.masterKey;
    keyChanged();
    // Set after keyChanged(), which would take the confirmation away again. The notice follows it
    // too, so the screen's rule has already run when it is written.
    m_confirmed = true;
    m_recoveryKitNotice = recoveryKitNoticeAfterKit(preset);
    emit changed();
}

} // namespace halvet
