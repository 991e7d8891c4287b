/*
 * Builds the rows and switch values of the destinations tab from the plan editor sheet, and turns
 * a flipped switch into an edit of the sheet's draft. The sheet's inputs flow through
 * refreshRows() into a cached row list with a parallel list of identifiers. The selection is not
 * cached: it is worked out from those identifiers and the draft on each read. Rows therefore stay
 * empty until the sheet first emits inputsChanged.
 */
#include "PlanEditorDestinationsTabState.h"

#include "PlanEditorSheetState.h"
#include "Views/Components/RepositoryAddress.h"
#include "Storage/RepositoryBackend.h"
#include "Storage/StorageProviderPreset.h"

#include <QVariantMap>

namespace halvet {

PlanEditorDestinationsTabState::PlanEditorDestinationsTabState(PlanEditorSheetState *sheet)
    : QObject(sheet)
    , m_sheet(sheet)
{
    connect(sheet, &PlanEditorSheetState::inputsChanged, this, &PlanEditorDestinationsTabState::changed);
    connect(sheet, &PlanEditorSheetState::inputsChanged, this, &PlanEditorDestinationsTabState::refreshRows);
    connect(sheet, &PlanEditorSheetState::draftChanged, this, &PlanEditorDestinationsTabState::selectionChanged);
}

QString PlanEditorDestinationsTabState::hintText() const
{
    return m_sheet->text("已启用 3-2-1 多存储位置同步：可同时勾选多个目标",
                         "3-2-1 multi-destination enabled: select multiple targets");
}

QString PlanEditorDestinationsTabState::addLocationText() const
{
    return m_sheet->text("+ 新增存储位置", "+ Add Location");
}

QString PlanEditorDestinationsTabState::credentialsNeededText() const
{
    return m_sheet->text("待补填密钥", "Credentials Needed");
}

QVariantList PlanEditorDestinationsTabState::selection() const
{
    QVariantList selected;
    for (const QUuid &id : m_rowIDs)
        selected.append(m_sheet->draft().destinationIDs.contains(id));
    return selected;
}

// With destinations [A, B], switching B off leaves [A]; switching A off after that changes
// nothing, because fewer than two are left.
void PlanEditorDestinationsTabState::setDestination(const QString &locationID, bool on)
{
    const QUuid id(locationID);
    m_sheet->editDraft([&](PlanDraft &draft) {
        if (on) {
            if (!draft.destinationIDs.contains(id))
                draft.destinationIDs.append(id);
        } else if (draft.destinationIDs.size() >= 2) {
            draft.destinationIDs.removeAll(id);
        }
    });
    // A refused change still tells the switch to show the draft again.
    emit selectionChanged();
}

void PlanEditorDestinationsTabState::addLocation()
{
    m_sheet->openAddLocation();
}

void PlanEditorDestinationsTabState::refreshRows()
{
    const PlanEditorSheetState::Inputs &inputs = m_sheet->inputs();
    QVariantList rows;
    QList<QUuid> ids;
    for (const RepositoryProfile &location : inputs.repositories) {
        // An empty connectionStatus function must not be called, as std::function would throw;
        // without one no row asks for credentials.
        const bool credentialsNeeded = inputs.connectionStatus
            && inputs.connectionStatus(location).kind() == LocationConnectionStatus::Kind::credentialsIncomplete;
        rows.append(QVariantMap{
            {QStringLiteral("id"), location.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("name"), location.name},
            {QStringLiteral("preset"), rawValue(location.backend.preset())},
            {QStringLiteral("address"), RepositoryAddress::of(location.backend)},
            {QStringLiteral("credentialsNeeded"), credentialsNeeded},
        });
        ids.append(location.id);
    }
    // Unchanged rows are not announced, so the view keeps its delegates. The identifiers can be
    // skipped along with them, since each row's map contains its own identifier.
    if (rows != m_rows) {
        m_rows = rows;
        m_rowIDs = ids;
        emit rowsChanged();
    }
    emit selectionChanged();
}

} // namespace halvet
