/*
 * Decides when an edit of the endpoint or bucket also runs the draft's sync step for that field. A
 * change of two or more characters in length counts as a paste and syncs within the same edit;
 * smaller changes only store the text. The sync then waits for a submit, which setFocusedField
 * also triggers for the field that loses focus.
 */
#include "ProviderFormFieldsViewState.h"

#include "Platform/GraphemeClusters.h"

#include <cstdlib>

namespace halvet {

namespace {

qsizetype characterCount(const QString &text)
{
    return GraphemeClusters::count(text);
}

} // namespace

void ProviderFormFieldsViewState::editEndpoint(const QString &text)
{
    // Compared before edit() overwrites the old value. From "abc" to "abcd" the difference is 1,
    // so no sync; from "" to "abcdef" it is 6, so the draft syncs at once.
    const bool pasted = std::abs(characterCount(text) - characterCount(m_draft.endpoint)) >= 2;
    edit([&](ProviderFormDraft &draft) {
        draft.endpoint = text;
        if (pasted)
            draft.syncAfterEndpointEdit();
    });
}

void ProviderFormFieldsViewState::editBucket(const QString &text)
{
    const bool pasted = std::abs(characterCount(text) - characterCount(m_draft.bucket)) >= 2;
    edit([&](ProviderFormDraft &draft) {
        draft.bucket = text;
        if (pasted)
            draft.syncAfterBucketEdit();
    });
}

void ProviderFormFieldsViewState::submitEndpoint()
{
    edit([](ProviderFormDraft &draft) { draft.syncAfterEndpointEdit(); });
}

void ProviderFormFieldsViewState::submitBucket()
{
    edit([](ProviderFormDraft &draft) { draft.syncAfterBucketEdit(); });
}

void ProviderFormFieldsViewState::fieldFocusChanged(const QString &field, bool hasFocus)
{
    std::optional<FieldFocus> named;
    if (field == QLatin1String("endpoint"))
        named = FieldFocus::endpoint;
    else if (field == QLatin1String("bucket"))
        named = FieldFocus::bucket;
    // Focus on some other field passes nullopt, which submits the field left. A loss reported
    // after the next field's gain no longer matches m_focusedField and changes nothing.
    if (hasFocus)
        setFocusedField(named);
    else if (named && m_focusedField == named)
        setFocusedField(std::nullopt);
}

void ProviderFormFieldsViewState::setFocusedField(std::optional<FieldFocus> field)
{
    // The old value is needed to know which field to submit; an unchanged focus returns early, so
    // repeated reports do not submit again.
    const std::optional<FieldFocus> old = std::exchange(m_focusedField, field);
    if (old == field)
        return;
    if (old == FieldFocus::endpoint)
        submitEndpoint();
    else if (old == FieldFocus::bucket)
        submitBucket();
}

} // namespace halvet
