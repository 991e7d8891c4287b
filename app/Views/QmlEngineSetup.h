#pragma once

class QQmlEngine;

namespace halvet {

// What every QML engine of the application needs before it loads a view: the control style and
// the symbol images. The application and the view tests prepare their engines the same way.
class QmlEngineSetup
{
public:
    // Chooses the one control style of the application and its renderer; call before the first
    // engine or window exists. The screens draw with Qt Quick's software renderer: they use no
    // effect that needs a GPU, and a GPU driver would more than double the application's
    // resident memory. QT_QUICK_BACKEND still overrides it.
    static void prepareApplication();
    static void prepare(QQmlEngine &engine);
};

} // namespace halvet
