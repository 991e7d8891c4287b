#include "LocationSheetState.h"

namespace halvet {

LocationSheetState::LocationSheetState(BackupWorkbenchViewModel *viewModel, const ActiveSheet &sheet, QObject *parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_form(new ProviderFormFieldsViewState(this))
    , m_sheetID(sheet.id())
{
    m_form->setLanguage(language());
    connect(m_form, &ProviderFormFieldsViewState::changed, this, &LocationSheetState::changed);
    if (m_viewModel) {
        connect(&m_viewModel->settings(), &SettingsModel::appLanguageChanged, this, [this] {
            m_form->setLanguage(language());
            emit changed();
        });
        connect(&m_viewModel->navigation(), &NavigationModel::activeSheetChanged, this, [this] {
            if (!isShown())
                sheetClosed();
        });
    }
}

LocationSheetState::~LocationSheetState()
{
    sheetClosed();
}

AppLanguage LocationSheetState::language() const
{
    return m_viewModel ? m_viewModel->settings().appLanguage() : AppLanguage::system;
}

bool LocationSheetState::isShown() const
{
    if (!m_viewModel || m_closed)
        return false;
    const std::optional<ActiveSheet> &shown = m_viewModel->navigation().activeSheet();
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
        co_await LocationConnectionTest::probe(m_viewModel, std::move(backend), std::move(secrets), std::move(cancel));
    if (self && self->m_test.finish(generation, outcome, self->language(),
                                    [&](const ConnectionProbeResult &result) { return self->verdictOf(result); }))
        emit self->changed();
}

void LocationSheetState::sheetClosed()
{
    if (m_closed)
        return;
    m_closed = true;
    m_test.stop();
    m_form->cancelHostKeyProbe();
}

} // namespace halvet
