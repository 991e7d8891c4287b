/*
 * Keeps the user's settings in memory and writes each change through to one store: the INI file
 * when one was given, else the shared UserDefaults. Construction reads the stored values straight
 * into the fields; later changes go through PartFields::assign and then to the store. Launch at
 * login is kept apart: its truth is the autostart entry, so it is read back through the login item
 * manager and not stored here.
 */
#include "SettingsModel.h"
#include "ErrorDescription.h"
#include "PartFields.h"
#include "WorkbenchSettingKeys.h"

#include "Persistence/WorkspaceValueCodec.h"
#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "Security/SecretRedactor.h"
#include "Services/RelativeDateFormatter.h"

#include <QSettings>
#include <algorithm>

namespace halvet {

SettingsModel::SettingsModel(const WorkbenchContext &context, std::optional<QString> settingsFile,
                             const QString &autostartDirectory, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_loginItemManager(autostartDirectory)
{
    // Must come before readStoredSettings(): while m_settings is null, the helpers below read and
    // write the shared store.
    if (settingsFile)
        m_settings = std::make_unique<QSettings>(*settingsFile, QSettings::IniFormat);
    readStoredSettings();
    // An entry of an earlier version starts the program without the login-start argument, and so
    // with its window; it gains the argument. Should that fail, the entry starts the program as
    // it always did.
    try {
        m_loginItemManager.renewEntry();
    } catch (...) {
    }
    // Read after the renewal, so that both fields describe the entry as it now stands.
    m_launchAtLoginEnabled = m_loginItemManager.isEnabled();
    m_launchAtLoginStartsMissingProgram = m_loginItemManager.startsMissingProgram();
}

SettingsModel::~SettingsModel() = default;

void SettingsModel::readStoredSettings()
{
    using Keys = WorkbenchSettingKeys;
    m_appLanguage = appLanguageFromRaw(setting(Keys::appLanguage(), QStringLiteral("system")).toString())
                        .value_or(AppLanguage::system);
    m_appAppearance = appAppearanceFromRaw(setting(Keys::appAppearance(), QStringLiteral("system")).toString())
                          .value_or(AppAppearance::system);
    const int storedCap = setting(Keys::cacheCapGB(), 0).toInt();
    // A missing or non-numeric value reads as 0 and, like a negative one, becomes 4; a stored 7
    // stays 7.
    m_cacheCapGB = storedCap < 1 ? 4 : storedCap;
    m_notifyOnFailure = hasSetting(Keys::notifyFailure()) ? setting(Keys::notifyFailure()).toBool() : true;
    m_notifyOnSuccess = setting(Keys::notifySuccess(), false).toBool();
    const QStringList dismissed = setting(Keys::dismissedFDABannerPlanIDs()).toStringList();
    for (const QString &text : dismissed) {
        // An entry that is no identifier is skipped, and the others are still kept.
        if (const std::optional<QUuid> planID = WorkspaceValueCodec::uuidFromText(text))
            m_dismissedFDABannerPlanIDs.insert(*planID);
    }
}

void SettingsModel::setAppLanguage(AppLanguage language)
{
    PartFields::assign(*this, m_appLanguage, language, &SettingsModel::appLanguageChanged);
    storeSetting(WorkbenchSettingKeys::appLanguage(), rawValue(language));
}

void SettingsModel::setAppAppearance(AppAppearance appearance)
{
    PartFields::assign(*this, m_appAppearance, appearance, &SettingsModel::appAppearanceChanged);
    storeSetting(WorkbenchSettingKeys::appAppearance(), rawValue(appearance));
}

void SettingsModel::updateCacheCapGB(int gigabytes)
{
    // Field, store and signal all get the clamped cap: 50 becomes 20, 0 becomes 1.
    const int cap = std::clamp(gigabytes, 1, 20);
    PartFields::assign(*this, m_cacheCapGB, cap);
    storeSetting(WorkbenchSettingKeys::cacheCapGB(), cap);
    emit cacheCapUpdated(cap);
}

void SettingsModel::updateNotifyFailure(bool enabled)
{
    PartFields::assign(*this, m_notifyOnFailure, enabled);
    storeSetting(WorkbenchSettingKeys::notifyFailure(), enabled);
    if (enabled)
        emit notificationsTurnedOn();
}

void SettingsModel::updateNotifySuccess(bool enabled)
{
    PartFields::assign(*this, m_notifyOnSuccess, enabled);
    storeSetting(WorkbenchSettingKeys::notifySuccess(), enabled);
    if (enabled)
        emit notificationsTurnedOn();
}

QString SettingsModel::formatRelativeDate(const QDateTime &date) const
{
    return RelativeDateFormatter::format(date, m_context.clock->now(), resolved(m_appLanguage));
}

void SettingsModel::setLaunchAtLogin(bool enabled)
{
    // Held past the catch block, so that the switch is read back after success and failure alike;
    // a success also clears the error text of an earlier failure.
    std::exception_ptr failure;
    try {
        m_loginItemManager.setEnabled(enabled);
    } catch (...) {
        failure = std::current_exception();
    }
    // The switch shows the real state, whether or not the change worked.
    readLaunchAtLogin();
    // The settings window, where the switch is, says why it did not.
    PartFields::assign(*this, m_launchAtLoginError,
                       failure ? SecretRedactor::redactPatterns(describeError(failure), {}) : QString());
    // Emitted last: a listener finds the switch state and the error text already up to date.
    if (failure)
        emit launchAtLoginFailed(failure);
}

void SettingsModel::readLaunchAtLogin()
{
    PartFields::assign(*this, m_launchAtLoginEnabled, m_loginItemManager.isEnabled());
    PartFields::assign(*this, m_launchAtLoginStartsMissingProgram, m_loginItemManager.startsMissingProgram());
}

void SettingsModel::dismissFDABanner(const QUuid &planID)
{
    // The change is made in a copy and handed to the setter, which ties it to its signal;
    // inserting into the field directly would bypass that.
    QSet<QUuid> dismissed = m_dismissedFDABannerPlanIDs;
    dismissed.insert(planID);
    setDismissedFDABannerPlanIDs(dismissed);
    // The whole list is written anew each time. Its order follows the hash set and may vary, which
    // does no harm, as reading puts it back into a set.
    QStringList stored;
    for (const QUuid &id : std::as_const(dismissed))
        stored.append(WorkspaceValueCodec::uuidText(id));
    storeSetting(WorkbenchSettingKeys::dismissedFDABannerPlanIDs(), stored);
}

void SettingsModel::forgetDismissedFDABanners()
{
    if (m_dismissedFDABannerPlanIDs.isEmpty())
        return;
    setDismissedFDABannerPlanIDs({});
    // The key is removed instead of stored empty; a missing key reads back as an empty list.
    removeSetting(WorkbenchSettingKeys::dismissedFDABannerPlanIDs());
}


void SettingsModel::setDismissedFDABannerPlanIDs(const QSet<QUuid> &value)
{
    PartFields::assign(*this, m_dismissedFDABannerPlanIDs, value, &SettingsModel::dismissedFDABannerPlanIDsChanged);
}

QVariant SettingsModel::setting(const QString &key, const QVariant &defaultValue) const
{
    // A null m_settings selects the shared store. All four helpers must choose alike, or a value
    // would be written to one store and looked up in the other.
    return m_settings ? m_settings->value(key, defaultValue) : UserDefaults::standard().value(key, defaultValue);
}

bool SettingsModel::hasSetting(const QString &key) const
{
    return m_settings ? m_settings->contains(key) : UserDefaults::standard().contains(key);
}

void SettingsModel::storeSetting(const QString &key, const QVariant &value)
{
    if (!m_settings) {
        UserDefaults::standard().setValue(key, value);
        return;
    }
    m_settings->setValue(key, value);
    // Writes the file at once instead of when QSettings next syncs by itself, so another reader of
    // the file sees the change.
    m_settings->sync();
}

void SettingsModel::removeSetting(const QString &key)
{
    if (!m_settings) {
        UserDefaults::standard().remove(key);
        return;
    }
    m_settings->remove(key);
    m_settings->sync();
}

} // namespace halvet
