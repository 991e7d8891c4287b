#pragma once

#include <QStringList>
#include <optional>

namespace halvet {

// The user's preferred languages as language tags, most preferred first. On Linux they come from
// the locale environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) through QLocale::uiLanguages().
// The "C"/"POSIX" locale names no language, so it gives an empty list.
//
// Tests (and fixed-language screenshots) can put a list of their own in place of the system's.
class PreferredLanguages
{
public:
    // Read afresh on every call: no caching here.
    static QStringList current();

    // Replaces the system's list until the override is cleared with nullopt.
    static void setOverride(std::optional<QStringList> languages);

    // Sets an override for the lifetime of the object and restores the previous state after.
    class ScopedOverride
    {
    public:
        explicit ScopedOverride(QStringList languages);
        ~ScopedOverride();
        ScopedOverride(const ScopedOverride &) = delete;
        ScopedOverride &operator=(const ScopedOverride &) = delete;

    private:
        std::optional<QStringList> m_previous;
    };

private:
    static std::optional<QStringList> overrideList();
};

} // namespace halvet
