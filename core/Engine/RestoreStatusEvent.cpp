#include "RestoreStatusEvent.h"

#include "ResticJSONObjectReader.h"
#include "ResticJSONObjectWriter.h"

namespace halvet {

RestoreStatusEvent RestoreStatusEvent::fromJson(const QJsonObject &object, const QString &path)
{
    return ResticJSONObjectReader::readRecord<RestoreStatusEvent>(object, path);
}

QJsonObject RestoreStatusEvent::toJson() const
{
    return ResticJSONObjectWriter::writeRecord(*this);
}

} // namespace halvet
