#pragma once

#include "Localization/AppAppearance.h"
#include "Localization/AppLanguage.h"

#include <QList>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class QQuickItem;
class QQuickWindow;

namespace halvet::test {

// Loads views of the application the way the application does (same style, same engine set-up)
// in one language and one appearance, and fails the running test on every QML warning: binding
// and type errors, warnings of the view's C++ code and console warnings alike. The warnings are
// reported when the harness goes away, or earlier through takeWarnings().
class ViewHarness
{
public:
    ViewHarness(AppLanguage language, AppAppearance appearance);
    ~ViewHarness();
    ViewHarness(const ViewHarness &) = delete;
    ViewHarness &operator=(const ViewHarness &) = delete;

    QQmlEngine &engine() { return *m_engine; }
    AppLanguage language() const { return m_language; }
    AppAppearance appearance() const { return m_appearance; }

    // Creates the window of a QML file of the application's module, given by its path in the
    // module ("Views/Shell/MainWindow.qml"), with the initial properties. Null (and a test failure)
    // when it does not load.
    QQuickWindow *loadWindow(const QString &moduleFile, const QVariantMap &initialProperties = {});
    // Creates a window from QML text that imports QtQuick, QtQuick.Controls, QtQuick.Layouts and
    // the application's module: for showing a component inside a window of its own.
    QQuickWindow *loadWindowFromText(const QByteArray &qml, const QVariantMap &initialProperties = {});

    // Shows the window and waits until it is exposed; false when it never is.
    bool show(QQuickWindow *window);

    // The first visible item of that object name in the window (popups and sheets included).
    static QQuickItem *findItem(QQuickWindow *window, const QString &objectName);
    // Clicks the middle of that item; false when there is none.
    static bool click(QQuickWindow *window, const QString &objectName);
    // Waits until an item of that name shows and the window's layout has come to rest, so that it
    // lies where a person would see it (and click it); nullptr when none showed within the limit.
    static QQuickItem *waitForItem(QQuickWindow *window, const QString &objectName, int limitMs = 10000);
    // Whether the keyboard focus is inside a popup (a menu, a dialog) of the window: where its keys go.
    static bool focusIsInPopup(QQuickWindow *window);
    // Waits until the opening phase of every sheet shown in the window is over (the phase that
    // keeps the keyboard focus out of its fields); whether it ended within the limit.
    static bool waitForSheetsOpened(QQuickWindow *window, int limitMs = 10000);
    // The animations of the window's views that run now and end by themselves (a knob sliding, a
    // bar fading); the ones that repeat forever, such as a spinner's, are not counted.
    static int runningAnimations(QQuickWindow *window);
    // Waits until the window's views have come to rest: no image still loading, no popup on its
    // way in, no animation that ends by itself still running, and every item at the place and the
    // size it had one drawn frame earlier. A test that reads where items lie waits for this first:
    // on a busy machine a sheet may still be laid out, or be sliding in, frames after it opened.
    // Whether the views came to rest within the limit.
    static bool waitForLayoutSettled(QQuickWindow *window, int limitMs = 10000);

    // The warnings collected so far; they no longer fail the test.
    QStringList takeWarnings();

    // Every combination of the two languages and the two explicit appearances.
    struct Variant
    {
        AppLanguage language;
        AppAppearance appearance;
        QString name() const; // "en-light", "zh-Hans-dark", …
    };
    static QList<Variant> allVariants();

private:
    QQuickWindow *finishLoading(QObject *root, const QString &what);
    static void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

    AppLanguage m_language;
    AppAppearance m_appearance;
    std::unique_ptr<QQmlEngine> m_engine;
    QList<QPointer<QObject>> m_roots;
    QStringList m_warnings;
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace halvet::test
