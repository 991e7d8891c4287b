#pragma once

#include "QuitGuard.h"

#include <QMessageBox>
#include <memory>

namespace halvet {

// The quit guard's question as a modal alert: "Keep Running (Recommended)" is the
// default (Return), and closing the alert any other way keeps the application running too.
class QuitAlertDialog
{
public:
    static QuitGuard::Answer ask(const QuitGuard::Alert &alert);
    // Closes the alert that ask() shows, if one is open; ask() then answers "Keep Running".
    static void dismiss();
    // The alert, not yet shown: no icon, "Keep Running (Recommended)" (the default) before "Stop &
    // Quit Anyway" (drawn as destructive).
    static std::unique_ptr<QMessageBox> build(const QuitGuard::Alert &alert);
    // The alert's "Stop & Quit Anyway".
    static QAbstractButton *stopAndQuitButton(const QMessageBox &box);
};

} // namespace halvet
