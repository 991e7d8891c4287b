/*
 * Builds the values that tell which sheet is open, and turns each into two texts: the bare name of
 * its kind, and an id that can also carry a draft's or location's identifier. The factories fill
 * only the fields their kind uses; the others keep their defaults.
 */
#include "ActiveSheet.h"

#include "Persistence/WorkspaceValueCodec.h"

namespace halvet {

ActiveSheet ActiveSheet::addLocation(const std::optional<PlanDraft> &returnDraft)
{
    ActiveSheet sheet(Kind::addLocation);
    sheet.m_draft = returnDraft;
    return sheet;
}

ActiveSheet ActiveSheet::editLocation(const QUuid &locationID)
{
    ActiveSheet sheet(Kind::editLocation);
    sheet.m_locationID = locationID;
    return sheet;
}

ActiveSheet ActiveSheet::editLocationProbingHostKey(const QUuid &locationID)
{
    // The flag is no part of id(), so this value has the id of a plain editLocation() for the same
    // location, although operator== tells the two apart.
    ActiveSheet sheet = editLocation(locationID);
    sheet.m_probesHostKey = true;
    return sheet;
}

ActiveSheet ActiveSheet::planEditor(const PlanDraft &draft)
{
    ActiveSheet sheet(Kind::planEditor);
    sheet.m_draft = draft;
    return sheet;
}

QString ActiveSheet::name() const
{
    switch (m_kind) {
    case Kind::addLocation:
        return QStringLiteral("addLocation");
    case Kind::editLocation:
        return QStringLiteral("editLocation");
    case Kind::planEditor:
        return QStringLiteral("planEditor");
    case Kind::fdaGuide:
        return QStringLiteral("fdaGuide");
    case Kind::diagnosticLogs:
        return QStringLiteral("diagnosticLogs");
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new Kind is not handled here.
    return {};
}

QString ActiveSheet::id() const
{
    switch (m_kind) {
    case Kind::addLocation:
        return QStringLiteral("add-loc-") + (m_draft ? m_draft->idText() : QStringLiteral("root"));
    case Kind::editLocation:
        return QStringLiteral("edit-loc-") + WorkspaceValueCodec::uuidText(m_locationID);
    case Kind::planEditor:
        return QStringLiteral("plan-") + (m_draft ? m_draft->idText() : QString());
    case Kind::fdaGuide:
        return QStringLiteral("fda-guide");
    case Kind::diagnosticLogs:
        return QStringLiteral("diagnostic-logs");
    }
    return {};
}

} // namespace halvet
