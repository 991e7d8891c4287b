/*
 * Keeps the form's draft and funnels edits and later replacements through commit(), which derives
 * dependent values before it stores the draft and signals. edit() works on a copy, so a setter's
 * lambda never touches the stored draft. setDraft() also stops a running probe, which edit()
 * leaves running. Language and edit mode live outside the draft, so a change of either emits
 * changed() without draftChanged().
 */
#include "ProviderFormFieldsViewState.h"

#include "Storage/S3BackendConfig.h"

namespace halvet {

ProviderFormFieldsViewState::ProviderFormFieldsViewState(QObject *parent)
    : QObject(parent)
    , m_hostKeyProbe([this](const SSHHostKeyProbe::Answer &answer) { finishProbe(answer); })
{
}

ProviderFormFieldsViewState::~ProviderFormFieldsViewState() = default;

// MARK: Draft

void ProviderFormFieldsViewState::setInitialDraft(const ProviderFormDraft &draft)
{
    cancelHostKeyProbe();
    if (draft == m_draft)
        return;
    m_draft = draft;
    emit draftChanged();
    emit changed();
}

void ProviderFormFieldsViewState::setDraft(const ProviderFormDraft &draft)
{
    cancelHostKeyProbe();
    commit(draft);
}

void ProviderFormFieldsViewState::resetForPreset(StorageProviderPreset preset)
{
    // Starts from the current draft, so whatever applyDefaults() leaves alone carries over to the
    // new preset.
    ProviderFormDraft next = m_draft;
    next.applyDefaults(preset, m_language);
    setDraft(next);
}

void ProviderFormFieldsViewState::edit(const std::function<void(ProviderFormDraft &)> &change)
{
    ProviderFormDraft next = m_draft;
    change(next);
    commit(std::move(next));
}

void ProviderFormFieldsViewState::commit(ProviderFormDraft next)
{
    // The derivations of a changed account or region; each may change the draft once more,
    // which settles at the latest on the second round.
    ProviderFormDraft previous = m_draft;
    // Each round compares with the one before. With the region changed from a to b on a
    // region-driven preset, round one writes the endpoint for b, round two finds the region
    // unchanged and derives nothing, and the loop ends.
    for (int round = 0; round < 3 && !(next == previous); ++round) {
        ProviderFormDraft derived = next;
        if (derived.r2AccountID != previous.r2AccountID)
            derived.syncAfterR2AccountEdit();
        if (derived.region != previous.region && isRegionDrivenEndpoint(derived.preset))
            derived.endpoint = S3BackendConfig::synthesizedEndpointURL(derived.preset, derived.region, {});
        previous = next;
        next = derived;
    }
    // Compared after the derivations, so an edit that they undo emits nothing.
    if (next == m_draft)
        return;
    m_draft = std::move(next);
    emit draftChanged();
    emit changed();
}

// MARK: Inputs

void ProviderFormFieldsViewState::setLanguage(AppLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    emit changed();
}

void ProviderFormFieldsViewState::setLanguageRaw(const QString &raw)
{
    setLanguage(appLanguageFromRaw(raw).value_or(AppLanguage::system));
}

void ProviderFormFieldsViewState::setEditMode(bool editMode)
{
    if (editMode == m_editMode)
        return;
    m_editMode = editMode;
    emit changed();
}

} // namespace halvet
