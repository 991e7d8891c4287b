// Entry point of every test executable: a QGuiApplication (offscreen in tests) so that
// code needing fonts, PDF writing or an event loop works, then GoogleTest.
#include "Support/PrivateRuntimeFolder.h"

#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    // Each test program has a runtime folder of its own: the password folders of its restic runs
    // live there, and another program's sweep of stale ones (which the application does at start
    // and at its end) never meets them, however many programs run at once.
    const halvet::test::PrivateRuntimeFolder runtimeFolder;
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
