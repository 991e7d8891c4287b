/*
 * Converts summary records from and to JSON through the shared reader and writer templates, with
 * no field handled by hand here.
 */
#include "BackupSummaryEvent.h"

#include "ResticJSONObjectReader.h"
#include "ResticJSONObjectWriter.h"

namespace halvet {

BackupSummaryEvent BackupSummaryEvent::fromJson(const QJsonObject &object, const QString &path)
{
    return ResticJSONObjectReader::readRecord<BackupSummaryEvent>(object, path);
}

QJsonObject BackupSummaryEvent::toJson() const
{
    return ResticJSONObjectWriter::writeRecord(*this);
}

} // namespace halvet
