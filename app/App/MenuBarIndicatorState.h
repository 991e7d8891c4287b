#pragma once

namespace halvet {

// What the status dot over the tray icon tells: nothing (idle), work running (a pulsing blue
// dot) or a recent or active failure (a steady red dot).
enum class MenuBarIndicatorState {
    idle,
    running,
    failed,
};

} // namespace halvet
