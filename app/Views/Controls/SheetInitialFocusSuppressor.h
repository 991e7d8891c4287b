#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace halvet {

// The invisible guard a sheet or wizard places once in its content (at a size of 0 × 0). It
// switches the input method's typing aids (prediction, automatic capitals, learning of typed
// words) off in every text field and text area of its window, again whenever `updateToken`
// changes (a screen that shows other fields changes the token), and keeps the keyboard focus
// out of the text fields while the window opens: until the first click or key press in that
// window, or 0.12 seconds after the window came on screen, whichever comes first.
class SheetInitialFocusSuppressor : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString updateToken READ updateToken WRITE setUpdateToken NOTIFY updateTokenChanged)
    // True once the opening phase is over; from then on the guard leaves the focus alone.
    Q_PROPERTY(bool didFinishInitialPresentation READ didFinishInitialPresentation NOTIFY
                   didFinishInitialPresentationChanged)

public:
    static constexpr int kOpeningPhaseMilliseconds = 120;

    explicit SheetInitialFocusSuppressor(QQuickItem *parent = nullptr);
    ~SheetInitialFocusSuppressor() override;

    QString updateToken() const { return m_updateToken; }
    void setUpdateToken(const QString &token);
    bool didFinishInitialPresentation() const { return m_didFinishInitialPresentation; }

    // Switches the typing aids off in every text field and text area below `item`.
    static void disableTextCompletionRecursively(QQuickItem *item);

signals:
    void updateTokenChanged();
    void didFinishInitialPresentationChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void enterWindow(QQuickWindow *window);
    void tearDownObservers();
    void disableTextCompletionInWindow();
    void clearAutoTextFocus();
    void finishInitialPresentation();
    void startOpeningPhaseTimer();

    QString m_updateToken;
    bool m_didFinishInitialPresentation = false;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_activeObserver;
    QMetaObject::Connection m_focusObserver;
    QMetaObject::Connection m_visibleObserver;
};

} // namespace halvet
