/*
 * Binds the generic JSON reader and writer to the summary type; neither function names a figure,
 * the field list stays in the header.
 */
#include "ResticSnapshotSummary.h"

#include "ResticJSONObjectReader.h"
#include "ResticJSONObjectWriter.h"

namespace halvet {

ResticSnapshotSummary ResticSnapshotSummary::fromJson(const QJsonObject &object, const QString &path)
{
    return ResticJSONObjectReader::readRecord<ResticSnapshotSummary>(object, path);
}

QJsonObject ResticSnapshotSummary::toJson() const
{
    return ResticJSONObjectWriter::writeRecord(*this);
}

} // namespace halvet
