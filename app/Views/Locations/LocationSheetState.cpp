/*
 * Ties a location sheet's provider form and connection test to the sheet's time on screen. The
 * form's changes and a new app language both reach the view through the one changed signal. Once
 * the active sheet's id no longer matches the one taken at construction, the sheet closes for good
 * and its running work is stopped.
 */
#include "LocationSheetState.h"

#include "ViewModels/LocationOperations.h"
#include "ViewModels/NavigationModel.h"
#include "ViewModels/SettingsModel.h"
#include "Views/Components/ScreenParts.h"

namespace halvet {

LocationSheetState::Parts LocationSheetState::Parts::from(const ScreenParts &screen)
{
    return {screen.settings, screen.navigation, screen.activity, screen.locations};
}

LocationSheetState::LocationSheetState(Parts parts, const ActiveSheet &sheet, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    , m_form(new ProviderFormFieldsViewState(this))
    , m_sheetID(sheet.id())
{
    // Set before the connect below, so this first language raises no changed from the sheet.
    m_form->setLanguage(language());
    connect(m_form, &ProviderFormFieldsViewState::changed, this, &LocationSheetState::changed);
    connect(&m_parts.settings, &SettingsModel::appLanguageChanged, this, [this] {
        m_form->setLanguage(language());
        emit changed();
    });
    // Ids are compared, so another sheet taking this one's place closes it just as no sheet at all
    // does.
    connect(&m_parts.navigation, &NavigationModel::activeSheetChanged, this, [this] {
        if (!isShown())
            sheetClosed();
    });
}

LocationSheetState::~LocationSheetState()
{
    // m_form is a child object that ~QObject deletes later, so its probe can still be cancelled
    // here.
    sheetClosed();
}

AppLanguage LocationSheetState::language() const
{
    return m_parts.settings.appLanguage();
}

bool LocationSheetState::isShown() const
{
    // Closing is final, even if navigation shows the same id again.
    if (m_closed)
        return false;
    const std::optional<ActiveSheet> &shown = m_parts.navigation.activeSheet();
    return shown && shown->id() == m_sheetID;
}

void LocationSheetState::cancelConnectionTest()
{
    if (m_test.cancel(language()))
        emit changed();
}

AsyncTask<> LocationSheetState::probe(quint64 generation, RepositoryBackend backend, RepositorySecrets secrets,
                                      std::stop_token cancel)
{
    // The sheet may be gone when the probe returns: nothing of it is touched then.
    const QPointer<LocationSheetState> self(this);
    const LocationConnectionTest::Outcome outcome =
        co_await LocationConnectionTest::probe(&m_parts.locations, std::move(backend), std::move(secrets),
                                               std::move(cancel));
    if (self && self->m_test.finish(generation, outcome, self->language(),
                                    [&](const ConnectionProbeResult &result) { return self->verdictOf(result); }))
        emit self->changed();
}

void LocationSheetState::sheetClosed()
{
    if (m_closed)
        return;
    // Set before the stops, so a call they cause back into here returns at once.
    m_closed = true;
    m_test.stop();
    m_form->cancelHostKeyProbe();
}

} // namespace halvet
