#pragma once

#include <QString>

namespace halvet {

// A fraction done (restic's 0 to 1) as the whole percent every screen writes: the fraction times
// 100 cut toward zero and kept within 0 to 100, a value that is not a number counting as 0. So
// 0.999 is 99 (a run shows 100 only when it is done) wherever it is shown: the tray's tooltip and
// popover, the plan page's progress card and the restore bar.
class WholePercent
{
public:
    static int of(double fraction);
    // The percent in plain digits followed by "%" (no space, the same in both languages).
    static QString text(double fraction);
};

} // namespace halvet
