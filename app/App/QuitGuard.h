#pragma once

#include "Localization/AppLanguage.h"

#include <QString>

namespace halvet {

// The question asked before the application quits while work runs. Every way of quitting passes
// here: the "Quit Halvet" command, the tray popover's "Quit", a termination signal and the end of
// the desktop session.
class QuitGuard
{
public:
    enum class Decision {
        terminateNow, // nothing runs, or quitting was already confirmed
        askUser,      // show the alert; the main window comes to the front first
    };
    enum class Answer {
        keepRunning,  // the default button, and any way of closing the alert
        stopAndQuit,
    };

    struct Alert
    {
        QString message;
        QString informativeText;
        QString keepRunningButton; // the default, answered by Return
        QString stopAndQuitButton;
    };

    // `operationInFlight`: a backup, an integrity check, a retention prune or a restore runs.
    static Decision decide(bool immediateTerminationAllowed, bool operationInFlight);
    static Alert alert(AppLanguage language);

    bool isImmediateTerminationAllowed() const { return m_allowImmediateTermination; }
    // The user's answer; "Stop & Quit Anyway" allows termination from now on (it never goes back).
    void answer(Answer answer);
    Decision decide(bool operationInFlight) const { return decide(m_allowImmediateTermination, operationInFlight); }

private:
    bool m_allowImmediateTermination = false;
};

} // namespace halvet
