#include "SheetInitialFocusSuppressor.h"

#include <QEvent>
#include <QQuickWindow>
#include <QTimer>

namespace halvet {

namespace {

constexpr Qt::InputMethodHints kTechnicalHints =
    Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData;

// Text fields and text areas: the items that take text from the input method and say how.
bool isTextItem(const QQuickItem *item)
{
    return (item->flags() & QQuickItem::ItemAcceptsInputMethod)
        && item->metaObject()->indexOfProperty("inputMethodHints") >= 0;
}

} // namespace

SheetInitialFocusSuppressor::SheetInitialFocusSuppressor(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope, false);
    setActiveFocusOnTab(false);
}

SheetInitialFocusSuppressor::~SheetInitialFocusSuppressor()
{
    tearDownObservers();
}

void SheetInitialFocusSuppressor::setUpdateToken(const QString &token)
{
    if (token == m_updateToken)
        return;
    m_updateToken = token;
    emit updateTokenChanged();
    // Now, and once more after the views of this change have been created.
    disableTextCompletionInWindow();
    QTimer::singleShot(0, this, [this] { disableTextCompletionInWindow(); });
}

void SheetInitialFocusSuppressor::disableTextCompletionRecursively(QQuickItem *item)
{
    if (!item)
        return;
    if (isTextItem(item)) {
        const auto hints = Qt::InputMethodHints(item->property("inputMethodHints").toInt());
        if ((hints & kTechnicalHints) != kTechnicalHints)
            item->setProperty("inputMethodHints", int(hints | kTechnicalHints));
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        disableTextCompletionRecursively(child);
}

void SheetInitialFocusSuppressor::disableTextCompletionInWindow()
{
    if (m_window)
        disableTextCompletionRecursively(m_window->contentItem());
}

void SheetInitialFocusSuppressor::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        enterWindow(value.window);
}

void SheetInitialFocusSuppressor::enterWindow(QQuickWindow *window)
{
    tearDownObservers();
    m_window = window;
    if (!window)
        return;
    disableTextCompletionInWindow();
    if (m_didFinishInitialPresentation)
        return;
    clearAutoTextFocus();
    window->installEventFilter(this);
    // While the window opens, a text field that takes the focus by itself (declared focused,
    // or given it when the window becomes active) loses it again.
    // The clearing waits for the focus change under way to finish: a change made while the
    // window still hands the focus around would be undone by it.
    const auto guardFocus = [this] {
        clearAutoTextFocus();
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_didFinishInitialPresentation) {
                    disableTextCompletionInWindow();
                    clearAutoTextFocus();
                }
            },
            Qt::QueuedConnection);
    };
    m_activeObserver = connect(window, &QWindow::activeChanged, this, guardFocus);
    m_focusObserver = connect(window, &QQuickWindow::activeFocusItemChanged, this, guardFocus);
    // The opening phase is timed from the moment the window is on screen: a view enters its
    // window when it is created, which may be well before the window is shown.
    if (window->isVisible())
        startOpeningPhaseTimer();
    else
        m_visibleObserver = connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
            if (visible) {
                disconnect(m_visibleObserver);
                startOpeningPhaseTimer();
            }
        });
}

void SheetInitialFocusSuppressor::startOpeningPhaseTimer()
{
    QTimer::singleShot(kOpeningPhaseMilliseconds, this, [this, guarded = m_window] {
        if (!guarded || guarded != m_window || m_didFinishInitialPresentation)
            return;
        disableTextCompletionInWindow();
        finishInitialPresentation();
        clearAutoTextFocus();
    });
}

bool SheetInitialFocusSuppressor::eventFilter(QObject *watched, QEvent *event)
{
    // The first click or key press in the window ends the opening phase and takes its normal
    // effect: a click into a text field focuses it, Tab moves to the first field.
    if (watched == m_window && !m_didFinishInitialPresentation
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
        finishInitialPresentation();
    }
    return QQuickItem::eventFilter(watched, event);
}

void SheetInitialFocusSuppressor::finishInitialPresentation()
{
    m_didFinishInitialPresentation = true;
    tearDownObservers();
    emit didFinishInitialPresentationChanged();
}

void SheetInitialFocusSuppressor::clearAutoTextFocus()
{
    // The focus leaves the text field for its focus scope: the window itself then holds it.
    if (!m_window)
        return;
    QQuickItem *focused = m_window->activeFocusItem();
    if (focused && isTextItem(focused))
        focused->setFocus(false);
}

void SheetInitialFocusSuppressor::tearDownObservers()
{
    if (m_window)
        m_window->removeEventFilter(this);
    disconnect(m_activeObserver);
    disconnect(m_focusObserver);
    disconnect(m_visibleObserver);
}

} // namespace halvet
