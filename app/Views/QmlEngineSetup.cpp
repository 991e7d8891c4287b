#include "QmlEngineSetup.h"

#include "Views/Style/SymbolImageProvider.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>

namespace halvet {

namespace {

// Runs of a JavaScript function before the engine compiles it to machine code.
constexpr int jitCallThreshold = 40;

} // namespace

void QmlEngineSetup::prepareApplication()
{
    // Our views build on QtQuick.Templates and draw themselves, so no style loads at start; the
    // style serves the standard controls Qt makes on demand (a hover tip).
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    // The few widget dialogs (the quit alert) in the same style.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setStyle(QStringLiteral("Fusion"));
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // The JavaScript engine compiles a function to machine code once it has run a few times (3 by
    // default). A window's first frame runs each binding of a repeated row once per row, so at
    // start-up it compiled the bindings of every sidebar row, list row and step pill, with the
    // executable pages that takes, for functions that then rarely run again: some 3 ms of the first
    // frame. A function that runs often (a list scrolled, a progress that keeps changing) still is
    // compiled after its first runs. The engine reads the variable when it is made; a value the
    // user set stays.
    if (qEnvironmentVariableIsEmpty("QV4_JIT_CALL_THRESHOLD"))
        qputenv("QV4_JIT_CALL_THRESHOLD", QByteArray::number(jitCallThreshold));
}

void QmlEngineSetup::prepare(QQmlEngine &engine)
{
    // The module's qmldir lies at the root of the resources (":/Halvet/qmldir").
    engine.addImportPath(QStringLiteral("qrc:/"));
    if (!engine.imageProvider(QLatin1String(SymbolImageProvider::providerID)))
        engine.addImageProvider(QLatin1String(SymbolImageProvider::providerID), new SymbolImageProvider);
}

} // namespace halvet
