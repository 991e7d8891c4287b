/*
 * Loads QML windows into an engine of the harness's own, for one language and appearance, and
 * collects the warnings raised meanwhile. Two channels feed m_warnings: the engine's warnings
 * signal, and a process-wide Qt message handler that reaches the harness through currentHarness.
 * Both load methods end in finishLoading, which takes ownership of the root object; the destructor
 * deletes the roots, then the engine, and turns the warnings still held into test failures. The
 * static helpers keep no state: they walk the window's trees anew on each call, and the waiting
 * ones repeat that until the answer fits.
 */
#include "Support/Views/ViewHarness.h"

#include "Platform/UserDefaults.h"
#include "Support/PrivateSettings.h"
#include "Views/Controls/SheetInitialFocusSuppressor.h"
#include "Views/QmlEngineSetup.h"
#include "Views/Shell/RootContainerState.h"
#include "Views/Style/Theme.h"

#include <QDeadlineTimer>
#include <QQmlComponent>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace halvet::test {

namespace {

// A Qt message handler is a plain function without a context argument, so handleMessage finds its
// harness here. There is one slot, hence one harness may be alive at a time.
ViewHarness *currentHarness = nullptr;

// Platform plugins without a real display report what they cannot do; that is no fault of a view.
bool isPlatformNoise(const QMessageLogContext &context, const QString &message)
{
    const QLatin1String category(context.category ? context.category : "");
    return category.startsWith(QLatin1String("qt.qpa")) || message.startsWith(QLatin1String("QStandardPaths: "))
        || message.contains(QLatin1String("propagateSizeHints"))
        || message.contains(QLatin1String("systemTrayWindowChanged"))
        || message.startsWith(QLatin1String("This plugin does not support"));
}

// The window's items from its root down, popups and sheets included.
QList<QQuickItem *> itemsOf(QQuickWindow *window)
{
    QList<QQuickItem *> items{window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem()};
    // The list grows while it is walked, so the loop goes by index: appending may move the storage
    // and would invalidate iterators. The order is breadth first, so an outer item comes before
    // the ones inside it.
    for (qsizetype index = 0; index < items.size(); ++index)
        items.append(items[index]->childItems());
    return items;
}

// Nothing of the window still on its way: no image loading, no popup opening, no animation that
// ends by itself running (a spinner's goes on for ever and is drawn where it is).
bool isAtRest(QQuickWindow *window)
{
    if (ViewHarness::runningAnimations(window) > 0)
        return false;
    for (QQuickItem *item : itemsOf(window)) {
        if (item->inherits("QQuickImageBase") && item->property("status").toInt() == 2) // Image.Loading
            return false;
        if (item->inherits("QQuickPopupItem")) {
            const QObject *popup = item->parent();
            // "opened" is false during the exit transition as well as the enter transition, so a
            // popup that is closing also keeps the window from being at rest.
            if (popup && popup->property("visible").toBool() && !popup->property("opened").toBool())
                return false;
        }
    }
    return true;
}

// Where every item of the window lies in its parent and how large it is. A turn (a spinner's) or
// a fade is no change of layout and is not recorded.
struct ItemGeometry
{
    // Compared as an address and not dereferenced, because the item may be gone when the next
    // snapshot is taken. An item added, removed or reordered therefore counts as a change just as
    // a moved one does.
    const QQuickItem *item;
    QRectF rect;
    bool operator==(const ItemGeometry &) const = default;
};

QList<ItemGeometry> geometryOf(QQuickWindow *window)
{
    QList<ItemGeometry> geometry;
    for (const QQuickItem *item : itemsOf(window))
        geometry.append({item, QRectF(item->x(), item->y(), item->width(), item->height())});
    return geometry;
}

} // namespace

ViewHarness::ViewHarness(AppLanguage language, AppAppearance appearance)
    : m_language(language)
    , m_appearance(appearance)
{
    // A static's initializer runs once per process, so later harnesses skip the application-wide
    // preparation.
    static const bool styled = [] {
        QmlEngineSetup::prepareApplication();
        return true;
    }();
    Q_UNUSED(styled);

    // The order counts: the language is written after the reset, and the theme is set before the
    // engine exists, so that bindings find both in place when they are first evaluated. The theme
    // is shared by the whole process, which is why each harness sets both values again.
    PrivateSettings::reset();
    UserDefaults::standard().setValue(QStringLiteral("halvet.appLanguage"), rawValue(language));
    Theme::shared()->setAppearance(appearance);
    Theme::shared()->setLanguage(language);

    m_engine = std::make_unique<QQmlEngine>();
    QmlEngineSetup::prepare(*m_engine);
    // Left on, the engine would also print its warnings through Qt's message log, where
    // handleMessage would record each of them a second time. The lambda below writes with fprintf
    // instead of qWarning for the same reason.
    m_engine->setOutputWarningsToStandardError(false);
    QObject::connect(m_engine.get(), &QQmlEngine::warnings, m_engine.get(), [this](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors) {
            fprintf(stderr, "QML warning: %s\n", qPrintable(error.toString()));
            m_warnings.append(error.toString());
        }
    });

    currentHarness = this;
    m_previousHandler = qInstallMessageHandler(&ViewHarness::handleMessage);
}

// The roots go before the engine their bindings and contexts depend on. The message handler stays
// installed until the engine is gone, so warnings raised during teardown still count. A root that
// was already deleted elsewhere has left a null QPointer, and deleting null does nothing.
ViewHarness::~ViewHarness()
{
    for (const QPointer<QObject> &root : std::as_const(m_roots))
        delete root.data();
    m_roots.clear();
    m_engine.reset();
    qInstallMessageHandler(m_previousHandler);
    currentHarness = nullptr;
    for (const QString &warning : std::as_const(m_warnings))
        ADD_FAILURE() << "QML warning: " << warning.toStdString();
}

void ViewHarness::handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Warnings and anything more severe are recorded, debug and info messages are not. Every
    // message is still passed on below, platform noise included, so the test's output stays
    // complete.
    if (currentHarness && type != QtDebugMsg && type != QtInfoMsg && !isPlatformNoise(context, message))
        currentHarness->m_warnings.append(message);
    if (currentHarness && currentHarness->m_previousHandler)
        currentHarness->m_previousHandler(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(message));
}

QQuickWindow *ViewHarness::loadWindow(const QString &moduleFile, const QVariantMap &initialProperties)
{
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/Halvet/") + moduleFile));
    if (component.isError()) {
        for (const QQmlError &error : component.errors())
            m_warnings.append(error.toString());
        ADD_FAILURE() << moduleFile.toStdString() << " does not load";
        return nullptr;
    }
    return finishLoading(component.createWithInitialProperties(initialProperties), moduleFile);
}

QQuickWindow *ViewHarness::loadWindowFromText(const QByteArray &qml, const QVariantMap &initialProperties)
{
    QQmlComponent component(m_engine.get());
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\nimport Halvet\n" + qml,
                      QUrl(QStringLiteral("qrc:/Halvet/Test/Inline.qml")));
    if (component.isError()) {
        for (const QQmlError &error : component.errors())
            m_warnings.append(error.toString());
        ADD_FAILURE() << "inline QML does not load";
        return nullptr;
    }
    QObject *root = component.createWithInitialProperties(initialProperties);
    // An inline window shows the locale of the harness's language, as the application's windows
    // show the language setting's.
    if (root && !initialProperties.contains(QStringLiteral("localeName"))
        && root->metaObject()->indexOfProperty("localeName") >= 0)
        root->setProperty("localeName", RootContainerState::localeName(m_language));
    return finishLoading(root, QStringLiteral("inline QML"));
}

QQuickWindow *ViewHarness::finishLoading(QObject *root, const QString &what)
{
    if (!root) {
        ADD_FAILURE() << what.toStdString() << " was not created";
        return nullptr;
    }
    // Recorded before the type check, so that a root that is no window is deleted with the harness
    // too.
    m_roots.append(root);
    auto *window = qobject_cast<QQuickWindow *>(root);
    if (!window)
        ADD_FAILURE() << what.toStdString() << " is not a window";
    return window;
}

bool ViewHarness::show(QQuickWindow *window)
{
    if (!window)
        return false;
    window->show();
    return QTest::qWaitForWindowExposed(window);
}

QStringList ViewHarness::takeWarnings()
{
    // Leaves the list empty, so the destructor has nothing to report for the warnings handed out
    // here.
    return std::exchange(m_warnings, {});
}

QQuickItem *ViewHarness::findItem(QQuickWindow *window, const QString &objectName)
{
    if (!window)
        return nullptr;
    for (QQuickItem *item : itemsOf(window)) {
        // isVisible() is the effective visibility: an item inside a hidden parent is passed over,
        // even if its own property says visible.
        if (item->objectName() == objectName && item->isVisible())
            return item;
    }
    return nullptr;
}

bool ViewHarness::click(QQuickWindow *window, const QString &objectName)
{
    QQuickItem *target = findItem(window, objectName);
    if (!target)
        return false;
    // The click is sent to the window at the item's centre in scene coordinates; for an 80 by 30
    // item that is its point (40, 15). Whatever lies on top there receives it, so true means that
    // the item was found, not that it reacted.
    QTest::mouseClick(window, Qt::LeftButton, {}, target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    return true;
}

QQuickItem *ViewHarness::waitForItem(QQuickWindow *window, const QString &objectName, int limitMs)
{
    QQuickItem *item = nullptr;
    if (!QTest::qWaitFor([&] { return (item = findItem(window, objectName)) != nullptr; }, limitMs)
        || !waitForLayoutSettled(window, limitMs))
        return nullptr;
    // Looked up again because the item found first may have been replaced or hidden while the
    // layout settled.
    return findItem(window, objectName);
}

int ViewHarness::runningAnimations(QQuickWindow *window)
{
    if (!window)
        return 0;
    // Animations are no items: they hang below their items (a Behavior below the item it animates)
    // as plain objects, while the items of a list or a popup may hang below another object than
    // their visual parent. Both trees are walked.
    int running = 0;
    // An item can be reached both as a QObject child and as a visual child; the set keeps its
    // animations from being counted twice.
    QSet<QObject *> seen;
    QList<QObject *> pending{window};
    while (!pending.isEmpty()) {
        QObject *object = pending.takeLast();
        if (seen.contains(object))
            continue;
        seen.insert(object);
        // A group of animations answers for the ones inside it.
        if (object->inherits("QQuickAbstractAnimation") && !(object->parent() && object->parent()->inherits("QQuickAbstractAnimation"))) {
            // Animation.Infinite is a negative loop count, so a spinner adds nothing here, while a
            // slide that runs once has loops 1 and is counted.
            if (object->property("running").toBool() && object->property("loops").toInt() > 0)
                ++running;
            continue;
        }
        pending.append(object->children());
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            for (QQuickItem *child : item->childItems())
                pending.append(child);
        } else if (auto *quickWindow = qobject_cast<QQuickWindow *>(object)) {
            pending.append(quickWindow->contentItem()->parentItem() ? quickWindow->contentItem()->parentItem()
                                                                    : quickWindow->contentItem());
        }
    }
    return running;
}

bool ViewHarness::waitForLayoutSettled(QQuickWindow *window, int limitMs)
{
    if (!window)
        return false;
    QDeadlineTimer deadline(limitMs);
    // Empty at first, whereas a real snapshot holds at least the root item, so the first
    // comparison cannot match. Settling thus takes two drawn frames or more.
    QList<ItemGeometry> before;
    while (!deadline.hasExpired()) {
        if (!QTest::qWaitFor([window] { return isAtRest(window); }, int(deadline.remainingTime())))
            return false;
        // A drawn frame polishes every item first: the layouts have placed what they hold.
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        // A window at rest draws nothing by itself, so a frame has to be requested. The spy is
        // created before the request so that it cannot miss the signal. A window that is not shown
        // swaps no frames, and the wait ends in false.
        window->update();
        if (!frames.wait(int(std::max<qint64>(deadline.remainingTime(), 1))))
            return false;
        QList<ItemGeometry> now = geometryOf(window);
        // Rest is checked again because drawing the frame may itself have started an animation or
        // opened a popup.
        if (now == before && isAtRest(window))
            return true;
        before = std::move(now);
    }
    return false;
}

bool ViewHarness::focusIsInPopup(QQuickWindow *window)
{
    // Follows the visual parents outwards from the focused item. Without a window or a focused
    // item the loop is not entered and the answer is false.
    for (QQuickItem *item = window ? window->activeFocusItem() : nullptr; item; item = item->parentItem()) {
        if (item->inherits("QQuickPopupItem"))
            return true;
    }
    return false;
}

bool ViewHarness::waitForSheetsOpened(QQuickWindow *window, int limitMs)
{
    // With no sheet in the window this holds at once, so a caller has to make sure that the sheet
    // is there before waiting for it to finish opening.
    const auto opened = [window] {
        for (QQuickItem *item : itemsOf(window)) {
            const auto *guard = qobject_cast<SheetInitialFocusSuppressor *>(item);
            if (guard && !guard->didFinishInitialPresentation())
                return false;
        }
        return true;
    };
    return window && QTest::qWaitFor(opened, limitMs);
}

QString ViewHarness::Variant::name() const
{
    return rawValue(language) + QLatin1Char('-') + rawValue(appearance);
}

QList<ViewHarness::Variant> ViewHarness::allVariants()
{
    // The appearance varies fastest: en-light, en-dark, zh-Hans-light, zh-Hans-dark.
    QList<Variant> variants;
    for (AppLanguage language : {AppLanguage::en, AppLanguage::zhHans})
        for (AppAppearance appearance : {AppAppearance::light, AppAppearance::dark})
            variants.append({language, appearance});
    return variants;
}

} // namespace halvet::test
