/*
 * Answers which languages the user prefers: the override when one is set, otherwise the system's
 * list without its nameless locales. An atomic flag lets reads skip the mutex while no override is
 * set; the mutex guards the list itself.
 */
#include "PreferredLanguages.h"

#include <QLocale>
#include <atomic>
#include <mutex>

namespace halvet {

namespace {

std::atomic<bool> g_hasOverride{false};
std::mutex g_overrideMutex;
std::optional<QStringList> g_override;

QStringList systemLanguages()
{
    QStringList languages = QLocale::system().uiLanguages();
    languages.removeIf([](const QString &tag) {
        return tag.isEmpty() || tag == QLatin1String("C") || tag == QLatin1String("POSIX");
    });
    return languages;
}

} // namespace

QStringList PreferredLanguages::current()
{
    if (g_hasOverride.load(std::memory_order_acquire)) {
        // The override may be cleared between the flag test and this locked read; the empty result
        // then falls through to the system's list.
        if (auto languages = overrideList())
            return *languages;
    }
    return systemLanguages();
}

void PreferredLanguages::setOverride(std::optional<QStringList> languages)
{
    std::lock_guard lock(g_overrideMutex);
    g_hasOverride.store(languages.has_value(), std::memory_order_release);
    g_override = std::move(languages);
}

std::optional<QStringList> PreferredLanguages::overrideList()
{
    std::lock_guard lock(g_overrideMutex);
    return g_override;
}

PreferredLanguages::ScopedOverride::ScopedOverride(QStringList languages)
    : m_previous(overrideList())
{
    setOverride(std::move(languages));
}

// Nested overrides must end in reverse order, since each puts back the state it found.
PreferredLanguages::ScopedOverride::~ScopedOverride()
{
    setOverride(std::move(m_previous));
}

} // namespace halvet
