/*
 * Supplies the caption, in the requested language, for a switch that stays disabled on Linux.
 */
#include "CloudPlaceholderSwitch.h"

namespace halvet {

QString CloudPlaceholderSwitch::caption(AppLanguage language)
{
    return localized(language, QStringLiteral("Linux 上不可用：没有需要跳过的云盘占位文件"),
                     QStringLiteral("Unavailable on Linux: there are no cloud placeholders to skip"));
}

} // namespace halvet
