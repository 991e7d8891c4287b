/*
 * Converts status records from and to JSON by handing the whole record to the shared reader and
 * writer templates.
 */
#include "BackupStatusEvent.h"

#include "ResticJSONObjectReader.h"
#include "ResticJSONObjectWriter.h"

namespace halvet {

BackupStatusEvent BackupStatusEvent::fromJson(const QJsonObject &object, const QString &path)
{
    return ResticJSONObjectReader::readRecord<BackupStatusEvent>(object, path);
}

QJsonObject BackupStatusEvent::toJson() const
{
    return ResticJSONObjectWriter::writeRecord(*this);
}

} // namespace halvet
