#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace halvet {

// The modal open and save panels that the view model runs: Qt's file dialogs in the application
// (QtFilePanels), a scripted answerer in tests. Each call blocks until the user has answered.
class FilePanels
{
public:
    struct SaveRequest
    {
        QString title;
        // What the name field holds at first.
        QString proposedFileName;
        // File name extensions without the dot ("pdf"); the first is added to a name without one.
        // Empty: any name.
        QStringList allowedExtensions;
        bool canCreateDirectories = true;
    };

    struct OpenRequest
    {
        QString title;
        // The confirm button's label; empty keeps the dialog's own.
        QString prompt;
        bool canChooseFiles = false;
        bool canChooseDirectories = true;
        bool canCreateDirectories = true;
    };

    virtual ~FilePanels() = default;

    // The path of the file to write, or nothing when the user cancels.
    virtual std::optional<QString> runSavePanel(const SaveRequest &request) = 0;
    // The path of the chosen file or folder, or nothing when the user cancels.
    virtual std::optional<QString> runOpenPanel(const OpenRequest &request) = 0;
};

} // namespace halvet
