/*
 * Converts the error event and its nested detail to and from JSON. Each is a record with its own
 * field list and its own pair of functions, built on the same templates.
 */
#include "ResticStreamErrorEvent.h"

#include "ResticJSONObjectReader.h"
#include "ResticJSONObjectWriter.h"

namespace halvet {

ResticStreamErrorEvent::ErrorDetail ResticStreamErrorEvent::ErrorDetail::fromJson(const QJsonObject &object,
                                                                                   const QString &path)
{
    // The path goes on unchanged, so a read error can name where this object sits in the enclosing
    // one.
    return ResticJSONObjectReader::readRecord<ErrorDetail>(object, path);
}

QJsonObject ResticStreamErrorEvent::ErrorDetail::toJson() const
{
    return ResticJSONObjectWriter::writeRecord(*this);
}

ResticStreamErrorEvent ResticStreamErrorEvent::fromJson(const QJsonObject &object, const QString &path)
{
    return ResticJSONObjectReader::readRecord<ResticStreamErrorEvent>(object, path);
}

QJsonObject ResticStreamErrorEvent::toJson() const
{
    return ResticJSONObjectWriter::writeRecord(*this);
}

} // namespace halvet
