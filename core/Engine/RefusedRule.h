#pragma once

#include "Localization/AppLanguage.h"

#include <QString>

namespace halvet {

// An exclusion rule of a plan that a backup could not hand restic, and why: every run of the plan
// would fail with it.
struct RefusedRule
{
    enum class Reason {
        // restic refuses the pattern (an unclosed "[…" class, a trailing backslash).
        malformed,
        // A pattern the run passes for it, as written or under the real path of a linked source,
        // is longer than one argument may be (CommandLineLimit::maxArgumentBytes()).
        tooLong,
        // With the rules before it, the patterns the run passes fill more of restic's command line
        // than it may hold.
        tooMuchTogether,
    };

    // As the plan stores it, trimmed.
    QString rule;
    Reason reason = Reason::malformed;
    // tooLong: the most bytes of one argument; tooMuchTogether: the most the rules' patterns may
    // hold together.
    qsizetype limitBytes = 0;

    // A rule too long to be shown whole is named by as many characters as this.
    static constexpr qsizetype shownStart = 40;

    // "Invalid rule: " and the rule, a long one by its start and why it is refused.
    QString description(AppLanguage language) const;

    bool operator==(const RefusedRule &) const = default;
};

} // namespace halvet
