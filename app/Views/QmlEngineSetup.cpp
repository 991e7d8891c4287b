#include "QmlEngineSetup.h"

#include "Views/Style/SymbolImageProvider.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>

namespace halvet {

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
}

void QmlEngineSetup::prepare(QQmlEngine &engine)
{
    // The module's qmldir lies at the root of the resources (":/Halvet/qmldir").
    engine.addImportPath(QStringLiteral("qrc:/"));
    if (!engine.imageProvider(QLatin1String(SymbolImageProvider::providerID)))
        engine.addImageProvider(QLatin1String(SymbolImageProvider::providerID), new SymbolImageProvider);
}

} // namespace halvet
