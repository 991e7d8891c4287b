#pragma once

#include "Localization/AppLanguage.h"
#include "Localization/LocalizedText.h"

#include <QColor>
#include <QObject>
#include <QTimer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace halvet {

// The rules of the file-access guide, the Linux form of the full-disk-access guide. Linux has no
// such permission, and nothing to grant by dragging the application somewhere: Halvet reads what
// the user can read, and the guide names what keeps the home folder's private folders closed and
// what opens them (the sandbox's override, the folders' permissions), shows whether they are
// readable and re-checks every second while it is on screen, turning green as soon as they are.
class FullDiskAccessGuideViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window that shows the guide gives it its state.")

    Q_PROPERTY(bool granted READ granted NOTIFY changed)
    // While true, the guide re-checks at once and then every second.
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    // The visibility of the window the guide is in (QWindow::Visibility).
    Q_PROPERTY(int windowVisibility READ windowVisibility WRITE setWindowVisibility NOTIFY activeChanged)
    Q_PROPERTY(bool hasCloseAction READ hasCloseAction NOTIFY changed)

    Q_PROPERTY(QColor stateColor READ stateColor NOTIFY changed)
    Q_PROPERTY(QColor statusTextColor READ statusTextColor NOTIFY changed)
    Q_PROPERTY(QColor statusLineFill READ statusLineFill NOTIFY changed)
    Q_PROPERTY(QColor statusLineBorder READ statusLineBorder NOTIFY changed)

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString whyTitle READ whyTitle NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(QString firstStep READ firstStep NOTIFY changed)
    // The command that opens a Flatpak sandbox to the home folder, shown whole under the first step.
    Q_PROPERTY(QString sandboxCommand READ sandboxCommand CONSTANT)
    Q_PROPERTY(QString copyCommandText READ copyCommandText NOTIFY changed)
    Q_PROPERTY(QString secondStep READ secondStep NOTIFY changed)
    Q_PROPERTY(QString revealText READ revealText NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString recheckText READ recheckText NOTIFY changed)
    Q_PROPERTY(QString footerNote READ footerNote NOTIFY changed)
    Q_PROPERTY(QString doneText READ doneText NOTIFY changed)

public:
    struct Actions
    {
        std::function<void()> refreshSystemSnapshot;
        std::function<void()> revealHomeFolder;
        std::function<void()> close; // none in the embedded form
    };

    static constexpr int recheckIntervalMs = 1000;

    explicit FullDiskAccessGuideViewState(QObject *parent = nullptr);

    // Whether the private folders are readable, and the language, as the view model last stored them.
    void setInputs(bool granted, AppLanguage language);
    void setActions(Actions actions);
    // Where Copy puts the sandbox command.
    void setCopyToClipboard(std::function<void(const QString &)> copy) { m_copyToClipboard = std::move(copy); }

    bool granted() const { return m_granted; }
    bool isActive() const { return m_active; }
    // One second unless a test asks for less.
    void setRecheckIntervalMs(int milliseconds) { m_recheckTimer.setInterval(milliseconds); }
    // Whether the guide is in its window; it re-checks only while that window is on screen too
    // (not hidden to the tray, not minimised).
    void setActive(bool active);
    int windowVisibility() const { return m_windowVisibility; }
    void setWindowVisibility(int visibility);
    bool isRechecking() const { return m_recheckTimer.isActive(); }
    bool hasCloseAction() const { return bool(m_actions.close); }

    QColor stateColor() const;
    QColor statusTextColor() const;
    QColor statusLineFill() const;
    QColor statusLineBorder() const;

    QString title() const;
    QString whyTitle() const;
    QString explanation() const;
    QString firstStep() const;
    static QString sandboxCommand();
    QString copyCommandText() const;
    QString secondStep() const;
    QString revealText() const;
    QString statusText() const;
    QString recheckText() const;
    QString footerNote() const;
    QString doneText() const;

    Q_INVOKABLE void recheck();
    Q_INVOKABLE void reveal();
    // Puts the sandbox command on the clipboard.
    Q_INVOKABLE void copyCommand();
    // The header's close symbol: only closes.
    Q_INVOKABLE void close();
    // "Done": re-checks, then closes when the guide has a close action.
    Q_INVOKABLE void done();

signals:
    void changed();
    void activeChanged();

private:
    LocalizedText text{[this] { return m_language; }};
    void updateRecheckLoop();

    bool m_granted = false;
    AppLanguage m_language = AppLanguage::en;
    bool m_active = false;
    int m_windowVisibility = QWindow::Windowed;
    Actions m_actions;
    std::function<void(const QString &)> m_copyToClipboard;
    QTimer m_recheckTimer;
};

} // namespace halvet
