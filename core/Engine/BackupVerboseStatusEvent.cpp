/*
 * Converts per-item records from and to JSON by passing the whole record to the shared reader and
 * writer templates, keeping no state.
 */
#include "BackupVerboseStatusEvent.h"

#include "ResticJSONObjectReader.h"
#include "ResticJSONObjectWriter.h"

namespace halvet {

BackupVerboseStatusEvent BackupVerboseStatusEvent::fromJson(const QJsonObject &object, const QString &path)
{
    return ResticJSONObjectReader::readRecord<BackupVerboseStatusEvent>(object, path);
}

QJsonObject BackupVerboseStatusEvent::toJson() const
{
    return ResticJSONObjectWriter::writeRecord(*this);
}

} // namespace halvet
