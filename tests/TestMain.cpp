// Entry point of every test executable: a QGuiApplication (offscreen in tests) so that
// code needing fonts, PDF writing or an event loop works, then GoogleTest.
#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
