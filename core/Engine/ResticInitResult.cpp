/*
 * Converts restic's answer from and to JSON through visitFields; all three keys are required, and
 * keys it does not list are dropped.
 */
#include "ResticInitResult.h"

#include "ResticJSONObjectReader.h"
#include "ResticJSONObjectWriter.h"

namespace halvet {

ResticInitResult ResticInitResult::fromJson(const QJsonObject &object, const QString &path)
{
    return ResticJSONObjectReader::readRecord<ResticInitResult>(object, path);
}

QJsonObject ResticInitResult::toJson() const
{
    return ResticJSONObjectWriter::writeRecord(*this);
}

} // namespace halvet
