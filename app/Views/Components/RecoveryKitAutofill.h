#pragma once

#include "ViewModels/WorkerThreads.h"

#include "Localization/AppLanguage.h"
#include "Security/ParsedRecoveryKit.h"
#include "Storage/StorageProviderPreset.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace halvet {

// Filling a location form from a recovery kit, as the add-location sheet and the first-run
// wizard do: the kit is read and parsed on a worker thread, and the notice says what was filled.
class RecoveryKitAutofill
{
public:
    // The kit read, or the reason it could not be; called on the GUI thread while `guard` lives.
    using Done = std::function<void(const std::optional<ParsedRecoveryKit> &kit, const QString &failure)>;

    static void read(WorkerThreads &workers, QPointer<QObject> guard, const QString &path, Done done);
    // The notice after a kit filled a form of `preset`: S3 presets ask for the secret key, whose
    // field lies above the notice or, with `fieldsBelow`, below it.
    static QString notice(StorageProviderPreset preset, AppLanguage language, bool fieldsBelow);
};

} // namespace halvet
