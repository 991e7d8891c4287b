#pragma once

#include "FilePanels.h"

namespace halvet {

// The panels as the application's own file dialogs, prepared as every other (FilePicker::prepare):
// modal over the whole application, hidden items listed, starting in the user's home folder;
// saving over an existing file asks first.
class QtFilePanels final : public FilePanels
{
public:
    std::optional<QString> runSavePanel(const SaveRequest &request) override;
    std::optional<QString> runOpenPanel(const OpenRequest &request) override;
};

} // namespace halvet
