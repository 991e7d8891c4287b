#pragma once

#include "FilePanels.h"

namespace halvet {

// The panels as Qt's file dialogs, modal over the whole application, starting in the user's home
// folder; saving over an existing file asks first.
class QtFilePanels final : public FilePanels
{
public:
    std::optional<QString> runSavePanel(const SaveRequest &request) override;
    std::optional<QString> runOpenPanel(const OpenRequest &request) override;
};

} // namespace halvet
