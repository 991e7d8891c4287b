#pragma once

#include <QString>

namespace halvet {

// The six fixed texts of one help topic. An empty technical note is the empty text.
struct HelpTopicTexts
{
    QString titleZh;
    QString titleEn;
    QString bodyZh;
    QString bodyEn;
    QString techZh;
    QString techEn;

    bool operator==(const HelpTopicTexts &) const = default;
};

} // namespace halvet
