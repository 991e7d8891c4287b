/*
 * Records each request, runs the waiting action, then takes an answer, so the action can see the
 * request and still queue its answer.
 */
#include "Support/ViewModels/ScriptedFilePanels.h"

namespace halvet::test {

std::optional<QString> ScriptedFilePanels::runSavePanel(const SaveRequest &request)
{
    m_saveRequests.append(request);
    return nextAnswer();
}

std::optional<QString> ScriptedFilePanels::runOpenPanel(const OpenRequest &request)
{
    m_openRequests.append(request);
    return nextAnswer();
}

std::optional<QString> ScriptedFilePanels::nextAnswer()
{
    // Cleared before it runs, so a panel opened by the action does not run it again.
    if (auto action = std::exchange(m_whileOpen, nullptr))
        action();
    if (m_answers.empty())
        return std::nullopt;
    std::optional<QString> answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

} // namespace halvet::test
