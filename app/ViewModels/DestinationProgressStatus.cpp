#include "DestinationProgressStatus.h"

#include "Persistence/WorkspaceValueCodec.h"

namespace halvet {

QString DestinationProgressStatus::idText() const
{
    return WorkspaceValueCodec::uuidText(id);
}

QString DestinationProgressStatus::stateName() const
{
    switch (state.kind) {
    case State::Kind::queued:
        return QStringLiteral("queued");
    case State::Kind::uploading:
        return QStringLiteral("uploading");
    case State::Kind::done:
        return QStringLiteral("done");
    case State::Kind::unmounted:
        return QStringLiteral("unmounted");
    case State::Kind::credentialsIncomplete:
        return QStringLiteral("credentialsIncomplete");
    case State::Kind::failed:
        return QStringLiteral("failed");
    }
    return {};
}

} // namespace halvet
