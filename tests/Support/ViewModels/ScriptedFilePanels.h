#pragma once

#include "Services/FilePanels.h"

#include <QList>
#include <deque>
#include <functional>
#include <optional>

namespace halvet::test {

// File panels that answer from a script instead of a user: each panel takes the next queued
// answer (a path, or nothing for Cancel); with none queued it is cancelled. Every request is kept
// for the test to look at.
class ScriptedFilePanels final : public FilePanels
{
public:
    void answerNext(const std::optional<QString> &answer) { m_answers.push_back(answer); }
    // Runs `action` while the next panel is open (before it answers), as a user could act then.
    void whilePanelOpen(std::function<void()> action) { m_whileOpen = std::move(action); }

    const QList<SaveRequest> &saveRequests() const { return m_saveRequests; }
    const QList<OpenRequest> &openRequests() const { return m_openRequests; }
    int panelCount() const { return int(m_saveRequests.size() + m_openRequests.size()); }

    std::optional<QString> runSavePanel(const SaveRequest &request) override;
    std::optional<QString> runOpenPanel(const OpenRequest &request) override;

private:
    std::optional<QString> nextAnswer();

    std::deque<std::optional<QString>> m_answers;
    std::function<void()> m_whileOpen;
    QList<SaveRequest> m_saveRequests;
    QList<OpenRequest> m_openRequests;
};

} // namespace halvet::test
