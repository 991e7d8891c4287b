/*
 * Converts one snapshot's matches from and to JSON, both ways through visitFields, so a field
 * added there is read and written without a change here.
 */
#include "ResticFindSnapshotResult.h"

#include "ResticJSONObjectReader.h"
#include "ResticJSONObjectWriter.h"

namespace halvet {

ResticFindSnapshotResult ResticFindSnapshotResult::fromJson(const QJsonObject &object, const QString &path)
{
    return ResticJSONObjectReader::readRecord<ResticFindSnapshotResult>(object, path);
}

QJsonObject ResticFindSnapshotResult::toJson() const
{
    return ResticJSONObjectWriter::writeRecord(*this);
}

} // namespace halvet
