#include "RestoreSummaryEvent.h"

#include "ResticJSONObjectReader.h"
#include "ResticJSONObjectWriter.h"

namespace halvet {

RestoreSummaryEvent RestoreSummaryEvent::fromJson(const QJsonObject &object, const QString &path)
{
    return ResticJSONObjectReader::readRecord<RestoreSummaryEvent>(object, path);
}

QJsonObject RestoreSummaryEvent::toJson() const
{
    return ResticJSONObjectWriter::writeRecord(*this);
}

} // namespace halvet
