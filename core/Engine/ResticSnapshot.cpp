/*
 * Both conversions pass the whole record to generic templates instantiated here, so including the
 * header pulls in neither reader nor writer.
 */
#include "ResticSnapshot.h"

#include "ResticJSONObjectReader.h"
#include "ResticJSONObjectWriter.h"

namespace halvet {

ResticSnapshot ResticSnapshot::fromJson(const QJsonObject &object, const QString &path)
{
    return ResticJSONObjectReader::readRecord<ResticSnapshot>(object, path);
}

QJsonObject ResticSnapshot::toJson() const
{
    return ResticJSONObjectWriter::writeRecord(*this);
}

} // namespace halvet
