#pragma once

namespace halvet::test {

// Keeps the program's QSettings (native format, user scope) away from the user's own: they go to
// a private folder of the test run, removed when the run ends.
class PrivateSettings
{
public:
    // Points QSettings at the run's folder and removes everything stored there before, so that a
    // test starts from the defaults.
    static void reset();
};

} // namespace halvet::test
