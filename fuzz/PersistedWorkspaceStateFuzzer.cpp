// The workspace file. Properties: a file is read or refused with WorkspaceFormatError, nothing
// else; a document read from a file is written again without error, and reading what was written
// gives the same document and writing it again the same bytes (a load-save-load round trip
// changes nothing).

#include "FuzzInput.h"
#include "Persistence/PersistedWorkspaceState.h"
#include "Persistence/WorkspaceFormatError.h"

#include <QDateTime>

using namespace halvet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
    PersistedWorkspaceState loaded;
    try {
        loaded = PersistedWorkspaceState::fromJsonData(fuzz::bytes(data, size), now);
    } catch (const WorkspaceFormatError &) {
        return 0;
    }
    QByteArray saved;
    try {
        saved = loaded.toJsonData();
    } catch (const WorkspaceFormatError &error) {
        fuzz::fail("a document that was read can be written", error.description());
    }
    PersistedWorkspaceState reloaded;
    try {
        reloaded = PersistedWorkspaceState::fromJsonData(saved, now);
    } catch (const WorkspaceFormatError &error) {
        fuzz::fail("what was written can be read", error.description() + QLatin1Char('\n') + QString::fromUtf8(saved));
    }
    fuzz::check(reloaded == loaded, "reading what was written gives the document", QString::fromUtf8(saved));
    fuzz::check(reloaded.toJsonData() == saved, "writing it again gives the same bytes", QString::fromUtf8(saved));
    return 0;
}
