/*
 * Converts the record from and to JSON through the shared record reader and writer; neither method
 * names a JSON key itself.
 */
#include "ResticExitErrorPayload.h"

#include "ResticJSONObjectReader.h"
#include "ResticJSONObjectWriter.h"

namespace halvet {

ResticExitErrorPayload ResticExitErrorPayload::fromJson(const QJsonObject &object, const QString &path)
{
    return ResticJSONObjectReader::readRecord<ResticExitErrorPayload>(object, path);
}

QJsonObject ResticExitErrorPayload::toJson() const
{
    return ResticJSONObjectWriter::writeRecord(*this);
}

} // namespace halvet
