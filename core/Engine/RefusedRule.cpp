/*
 * Words a refused rule for the user in the given language, shortening it when length is the
 * reason.
 */
#include "RefusedRule.h"

#include "Platform/GraphemeClusters.h"

namespace halvet {

QString RefusedRule::description(AppLanguage language) const
{
    const QString invalid = localized(language, QStringLiteral("无效规则："), QStringLiteral("Invalid rule: "));
    const QString start = GraphemeClusters::leading(rule, shownStart);
    switch (reason) {
    case Reason::malformed:
        break;
    case Reason::tooLong:
        return invalid + start
            + localized(language, QStringLiteral("…（过长：一条规则最多 %1 字节）"),
                        QStringLiteral("… (too long: a rule holds at most %1 bytes)"))
                  .arg(limitBytes);
    case Reason::tooMuchTogether:
        // Here the rule itself may be short, as the total is what overflows; the ellipsis appears
        // only if the first 40 characters are not the whole rule.
        return invalid + (start == rule ? rule : start + QStringLiteral("…"))
            + localized(language, QStringLiteral("（过长：全部规则合计最多 %1 字节）"),
                        QStringLiteral(" (too long: the rules together hold at most %1 bytes)"))
                  .arg(limitBytes);
    }
    // Malformed rules arrive here and are shown whole, since the faulty part may be at the end.
    return invalid + rule;
}

} // namespace halvet
