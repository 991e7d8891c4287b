#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

TEST(MainWindowTest, LoadsAndShowsTheMainWindow)
{
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/Halvet/Views/MainWindow.qml")));
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), QStringLiteral("main"));
    EXPECT_EQ(window->title(), QStringLiteral("Halvet"));
}

} // namespace
