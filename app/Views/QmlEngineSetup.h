#pragma once

class QQmlEngine;

namespace halvet {

// What every QML engine of the application needs before it loads a view: the control style and
// the symbol images. The application and the view tests prepare their engines the same way.
class QmlEngineSetup
{
public:
    // Chooses the one control style of the application; call before the first engine exists.
    static void applyStyle();
    static void prepare(QQmlEngine &engine);
};

} // namespace halvet
