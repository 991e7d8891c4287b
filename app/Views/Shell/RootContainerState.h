#pragma once

#include "Localization/AppLanguage.h"
#include "Views/Components/ScreenServices.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace halvet {

struct ScreenParts;
class SettingsModel;
class SoftwareUpdater;

// What every window root shares: the locale of the chosen language, the window titles and the
// application's commands (settings, quit, check for updates), all in the current language.
class RootContainerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell gives its windows their root state.")

    // "en_US" for English, "zh_CN" (Simplified Chinese, China) otherwise.
    Q_PROPERTY(QString localeName READ localeName NOTIFY changed)
    Q_PROPERTY(QString mainWindowTitle READ mainWindowTitle CONSTANT)
    Q_PROPERTY(QString settingsWindowTitle READ settingsWindowTitle NOTIFY changed)
    Q_PROPERTY(QString settingsCommandText READ settingsCommandText NOTIFY changed)
    Q_PROPERTY(QString quitCommandText READ quitCommandText NOTIFY changed)
    // The commands' keys, which the windows bind and their menus show: Ctrl+, and Ctrl+Q, as on
    // every Linux desktop.
    Q_PROPERTY(QString settingsShortcut READ settingsShortcut CONSTANT)
    Q_PROPERTY(QString quitShortcut READ quitShortcut CONSTANT)
    Q_PROPERTY(QString checkForUpdatesText READ checkForUpdatesText NOTIFY changed)
    // Halvet is quitting and waits for its work to end; the windows take no input meanwhile.
    Q_PROPERTY(bool isStopping READ isStopping NOTIFY changed)
    Q_PROPERTY(QString stoppingText READ stoppingText NOTIFY changed)
    // The name of the main window's menu button, which holds the commands.
    Q_PROPERTY(QString menuButtonText READ menuButtonText NOTIFY changed)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY changed)

public:
    struct Actions
    {
        std::function<void()> openSettingsWindow;
        std::function<void()> quit;
    };

    // The language, and whether the view model is stopping with its change.
    struct Parts
    {
        const SettingsModel &settings;
        std::function<bool()> isStopping;
        ScreenServices::Follow followStopping;

        static Parts from(const ScreenParts &screen);
    };

    RootContainerState(Parts parts, SoftwareUpdater *updater, Actions actions, QObject *parent = nullptr);

    static QString localeName(AppLanguage language);
    static QString settingsWindowTitle(AppLanguage language);

    QString localeName() const;
    QString mainWindowTitle() const { return QStringLiteral("Halvet"); }
    QString settingsWindowTitle() const;
    QString settingsCommandText() const;
    QString quitCommandText() const;
    QString settingsShortcut() const { return QStringLiteral("Ctrl+,"); }
    QString quitShortcut() const { return QStringLiteral("Ctrl+Q"); }
    QString checkForUpdatesText() const;
    QString menuButtonText() const;
    bool isStopping() const;
    QString stoppingText() const;
    bool canCheckForUpdates() const;

    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void quit();
    Q_INVOKABLE void checkForUpdates();

signals:
    void changed();

private:
    AppLanguage language() const;

    Parts m_parts;
    SoftwareUpdater *m_updater;
    Actions m_actions;
};

} // namespace halvet
