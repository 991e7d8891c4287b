// Showing files in the file manager, and copying text to the clipboard.
#include "BackupWorkbenchViewModel.h"

#include "Services/Clipboard.h"

namespace halvet {

void BackupWorkbenchViewModel::revealInFileManager(const QStringList &paths)
{
    m_dependencies.revealInFileManager(paths);
}

void BackupWorkbenchViewModel::copyToPasteboard(const QString &text, bool isSensitive)
{
    Clipboard::copy(text, isSensitive);
}

} // namespace halvet
