/*
 * Hands the version record to the shared JSON reader and writer, so no key is spelled out here.
 */
#include "ResticVersionInfo.h"

#include "ResticJSONObjectReader.h"
#include "ResticJSONObjectWriter.h"

namespace halvet {

ResticVersionInfo ResticVersionInfo::fromJson(const QJsonObject &object, const QString &path)
{
    return ResticJSONObjectReader::readRecord<ResticVersionInfo>(object, path);
}

QJsonObject ResticVersionInfo::toJson() const
{
    return ResticJSONObjectWriter::writeRecord(*this);
}

} // namespace halvet
