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
    if (m_asking)
        return false; // the alert of an earlier request is still open
    const bool inFlight = m_collaborators.operationInFlight();
    if (origin == Origin::user && m_guard.decide(inFlight) == QuitGuard::Decision::askUser) {
        m_collaborators.showMainWindow();
        m_asking = true;
        const QuitGuard::Answer answer = m_collaborators.askUser(QuitGuard::alert(m_collaborators.language()));
        m_asking = false;
        m_guard.answer(answer);
        if (answer != QuitGuard::Answer::stopAndQuit)
            return false;
    }
    terminate();
    return true;
}

void TerminationController::terminate()
{
    m_terminating = true;
    if (!m_prepared) {
        m_prepared = true;
        m_collaborators.prepareForTermination();
    }
    m_waited.start();
    checkWorkEnded();
    if (m_terminating && !m_poll.isActive())
        m_poll.start();
}

void TerminationController::checkWorkEnded()
{
    const bool workEnded = !m_collaborators.operationInFlight();
    if (!workEnded && m_waited.elapsed() < m_shutdownTimeoutMs)
        return;
    m_poll.stop();
    emit quitting(workEnded);
    m_collaborators.quit();
}

} // namespace halvet
