#pragma once

#include "Support/Views/ViewHarness.h"

#include <QImage>

namespace halvet::test {

// The first-run wizard in the real main window, over a scripted coordinator and a sample home
// folder, in one of the situations it can be in, for screenshots.
class OnboardingGallery
{
public:
    enum class Scene {
        diskAccess,
        location,          // the first tile, nothing typed
        locationVerified,  // a local folder whose test came back ready to initialize
        locationImport,    // import mode after an autofill, with a refused test
        keyGenerated,      // the generated key, exported and confirmed
        keyCustom,         // a typed passphrase, masked, with its strength
        keyImport,         // the existing repository's passphrase
        plan,              // the sources of the sample home and one picked folder
        planFailed,        // after a finish that failed: the error banner
        backToMain,        // shown again while a location exists
    };

    static QImage picture(ViewHarness &harness, Scene scene);
};

} // namespace halvet::test
