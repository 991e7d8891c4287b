#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QUrl>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halvet"));
    QApplication::setApplicationName(QStringLiteral("Halvet"));
    QApplication::setDesktopFileName(QStringLiteral("app.halvet.Halvet"));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));

    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/Halvet/Views/MainWindow.qml")));
    if (engine.rootObjects().isEmpty())
        return 2;
    return app.exec();
}
