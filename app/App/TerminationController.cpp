/*
 * Takes a quit request through a possible question to the user, the cancelling of work, and a poll
 * until the work ends or the time runs out. Further requests can come in during the question and
 * the poll, so flags record the stage and a repeated request joins the quit under way.
 */
#include "TerminationController.h"

namespace halvet {

TerminationController::TerminationController(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_collaborators(std::move(collaborators))
{
    m_poll.setInterval(pollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &TerminationController::checkWorkEnded);
}

bool TerminationController::requestQuit(Origin origin)
{
    if (m_terminating)
        return true;
    if (m_asking) {
        // The alert of an earlier request is open. A user's request leaves it to the user; a
        // termination signal or the session's end does not wait for an answer.
        if (origin == Origin::user)
            return false;
        // Only noted here: the outer requestQuit, still inside askUser, starts the termination
        // once the alert closes.
        m_systemRequestWhileAsking = true;
        if (m_collaborators.dismissAlert)
            m_collaborators.dismissAlert();
        return true;
    }
    const bool inFlight = m_collaborators.operationInFlight();
    if (origin == Origin::user && m_guard.decide(inFlight) == QuitGuard::Decision::askUser) {
        m_collaborators.showMainWindow();
        m_asking = true;
        const QuitGuard::Answer answer = m_collaborators.askUser(QuitGuard::alert(m_collaborators.language()));
        m_asking = false;
        // The answer of an alert overtaken by a system request is dropped and never reaches the
        // guard.
        if (!m_systemRequestWhileAsking) {
            m_guard.answer(answer);
            if (answer != QuitGuard::Answer::stopAndQuit)
                return false;
        }
    }
    terminate();
    return true;
}

void TerminationController::terminate()
{
    m_terminating = true;
    m_collaborators.beginTermination();
    m_waited.start();
    // Checked at once, so with no work left the application quits without waiting for a tick.
    checkWorkEnded();
    if (!m_quit)
        m_poll.start();
}

void TerminationController::checkWorkEnded()
{
    const bool workEnded = !m_collaborators.unfinishedWork();
    if (!workEnded && m_waited.elapsed() < m_shutdownTimeoutMs)
        return;
    // Stopped first, so that no later tick runs the last steps again.
    m_poll.stop();
    m_quit = true;
    m_collaborators.finishTermination();
    emit quitting(workEnded);
    m_collaborators.quit();
}

} // namespace halvet
