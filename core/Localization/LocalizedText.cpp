#include "LocalizedText.h"

#include <utility>

namespace halvet {

LocalizedText::LocalizedText(std::function<AppLanguage()> language)
    : m_language(std::move(language))
{
}

QString LocalizedText::operator()(const char *zh, const char *en) const
{
    return localized(m_language(), QString::fromUtf8(zh), QString::fromUtf8(en));
}

QString LocalizedText::operator()(const QString &zh, const QString &en) const
{
    return localized(m_language(), zh, en);
}

} // namespace halvet
