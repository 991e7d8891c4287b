#pragma once

#include "Persistence/PersistedWorkspaceState.h"

#include <QUuid>

namespace halvet::test {

// A workspace with one location of each backend kind and two plans, every optional field set
// somewhere, instants in whole seconds (so that they survive a save unchanged).
class SampleWorkspace
{
public:
    static PersistedWorkspaceState make();

    static QUuid localID();
    static QUuid s3ID();
    static QUuid sftpID();
};

} // namespace halvet::test
