#pragma once

#include "AppLanguage.h"

#include <QString>
#include <functional>

namespace halvet {

// Picks the text of a Chinese and English pair in a language read at the time of the call. An
// object that composes texts keeps one as a member named `text`, told where its language comes
// from, and writes each text as text("中文", "English"):
//     LocalizedText text{[this] { return m_inputs.language; }};
class LocalizedText
{
public:
    explicit LocalizedText(std::function<AppLanguage()> language);

    // Both texts as UTF-8 literals.
    QString operator()(const char *zh, const char *en) const;
    QString operator()(const QString &zh, const QString &en) const;

private:
    std::function<AppLanguage()> m_language;
};

// `name` made into one unit for line breaking, for a name quoted inside a title: a wrapping line
// breaks before the quoted name rather than inside it. Spaces become no-break spaces and a word
// joiner goes where a line could otherwise break (between Chinese characters, after a hyphen).
QString unbrokenName(const QString &name);

} // namespace halvet
