#pragma once

#include "WorkbenchContext.h"

#include "Localization/AppAppearance.h"
#include "Localization/AppLanguage.h"
#include "Localization/LocalizedText.h"
#include "Services/LoginItemManager.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <exception>
#include <memory>
#include <optional>

class QSettings;

namespace halvet {

// The user's settings: language, appearance, cache cap, notifications, launch at login, the
// dismissed full-disk-access banners and the plans' retention notes the log has given. Each is
// read from the settings store when the part is made (its default when missing or malformed) and
// stored again when the user changes it (or the log gives the note).
//
// What a change means elsewhere is the composition root's: it follows appLanguageChanged (texts
// shown in both languages), cacheCapUpdated (the cache is trimmed to the cap),
// notificationsTurnedOn (the notification permission) and launchAtLoginFailed (the error banner).
class SettingsModel : public QObject
{
    Q_OBJECT

public:
    // `settingsFile`: an INI file in place of the application's shared settings store;
    // `autostartDirectory`: the folder of the login item's entry in place of the user's.
    SettingsModel(const WorkbenchContext &context, std::optional<QString> settingsFile,
                  const QString &autostartDirectory, QObject *parent = nullptr);
    ~SettingsModel() override;

    AppLanguage appLanguage() const { return m_appLanguage; }
    AppAppearance appAppearance() const { return m_appAppearance; }
    int cacheCapGB() const { return m_cacheCapGB; }
    bool notifyOnFailure() const { return m_notifyOnFailure; }
    bool notifyOnSuccess() const { return m_notifyOnSuccess; }
    const QSet<QUuid> &dismissedFDABannerPlanIDs() const { return m_dismissedFDABannerPlanIDs; }
    bool launchAtLoginEnabled() const { return m_launchAtLoginEnabled; }
    const QString &launchAtLoginError() const { return m_launchAtLoginError; }
    bool launchAtLoginStartsMissingProgram() const { return m_launchAtLoginStartsMissingProgram; }

    // Texts in the language setting: text("中文", "English").
    LocalizedText text{[this] { return m_appLanguage; }};

    void setAppLanguage(AppLanguage language);
    void setAppAppearance(AppAppearance appearance);
    void updateCacheCapGB(int gigabytes);
    void updateNotifyFailure(bool enabled);
    void updateNotifySuccess(bool enabled);
    // The time relative to now ("3 minutes ago"), in the language setting.
    QString formatRelativeDate(const QDateTime &date) const;
    void setLaunchAtLogin(bool enabled);
    // Reads launch at login as the autostart entry has it now.
    void readLaunchAtLogin();
    // Whether the desktop waits for the user to approve the login item.
    bool loginItemRequiresUserApproval() const { return m_loginItemManager.requiresUserApproval(); }
    void dismissFDABanner(const QUuid &planID);
    // Full disk access is granted: the dismissed banners are forgotten, so that a later loss of
    // the access shows them again.
    void forgetDismissedFDABanners();

signals:
    void appLanguageChanged();
    void appAppearanceChanged();
    void dismissedFDABannerPlanIDsChanged();
    // Any of the part's fields changed.
    void changed();
    // The user set the cache cap (also to the one set): the cache is trimmed to it.
    void cacheCapUpdated(int gigabytes);
    // The user turned a notification on (also one that was on).
    void notificationsTurnedOn();
    // Launch at login could not be changed; launchAtLoginError says why.
    void launchAtLoginFailed(const std::exception_ptr &failure);

private:
    // The settings store: the application's shared store (so views that show a setting follow
    // it), or the private file given for tests.
    QVariant setting(const QString &key, const QVariant &defaultValue = QVariant()) const;
    bool hasSetting(const QString &key) const;
    void storeSetting(const QString &key, const QVariant &value);
    void removeSetting(const QString &key);
    // Reads the stored settings, each with its default when missing or malformed.
    void readStoredSettings();
    void setDismissedFDABannerPlanIDs(const QSet<QUuid> &value);

    WorkbenchContext m_context;
    // Only with a settings file.
    std::unique_ptr<QSettings> m_settings;
    LoginItemManager m_loginItemManager;

    AppLanguage m_appLanguage = AppLanguage::system;
    AppAppearance m_appAppearance = AppAppearance::system;
    int m_cacheCapGB = 4;
    bool m_notifyOnFailure = true;
    bool m_notifyOnSuccess = false;
    QSet<QUuid> m_dismissedFDABannerPlanIDs;
    bool m_launchAtLoginEnabled = false;
    QString m_launchAtLoginError;
    bool m_launchAtLoginStartsMissingProgram = false;
};

} // namespace halvet
