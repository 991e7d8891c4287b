#pragma once

// A step of start-up, told on the halvet.startup category with the processor time the process
// has used so far (every thread's, those that ended included): with a message pattern that stamps
// the time (QT_MESSAGE_PATTERN="%{time boot} %{category} %{message}"), the lines are a timeline
// of where start-up spends its time and how much of it on a processor. Costs nothing while the
// category is off.

namespace halvet {

class StartupStep
{
public:
    // "<step> (processor <ms> ms)". `step` is a plain phrase, the same at every start.
    static void reached(const char *step);
};

} // namespace halvet
