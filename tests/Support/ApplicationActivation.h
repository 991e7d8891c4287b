#pragma once

#include <QGuiApplication>
#include <functional>

namespace halvet::test {

// The user leaves Halvet for another application, does `meanwhile` there (makes, moves or links a
// folder) and comes back. The offscreen platform has no other applications and no application
// states of its own: Qt's signal of the state is sent as the desktop's activation sends it.
inline void leaveAndComeBack(const std::function<void()> &meanwhile)
{
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    meanwhile();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
}

} // namespace halvet::test
