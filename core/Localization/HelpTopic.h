#pragma once

#include "AppLanguage.h"
#include "HelpTopicTexts.h"

#include <QList>
#include <QString>
#include <optional>

namespace halvet {

// The explanations behind the "?" buttons of the screens: a title, a short body and a one-line
// technical note, each in Chinese and English. The raw value is the topic's stable key.
enum class HelpTopic {
    backupPlans,
    storageLocations,
    sourceFolders,
    multiDest321,
    wakeCatchup,
    preventSleep,
    smartGuards,
    dedupCompression,
    integrityCheck,
    autoCheck,
    recoveryKit,
    pruneSnapshots,
    staleLock,
    autoMountBackup,
    fullDiskAccess,
    partialWarningExit3,
    masterKey,
    sshTofu,
    devDotfiles,
    devCaches,
    cloudPlaceholders,
    maxFileSize,
    customGlobs,
    conflictPolicy,
    zeroSecretAudit,
    launchAtLogin
};

// Every topic, in catalogue order.
QList<HelpTopic> allHelpTopics();

QString rawValue(HelpTopic topic);
// nullopt for a key outside the catalogue (exact, case-sensitive match).
std::optional<HelpTopic> helpTopicFromRaw(const QString &raw);

const HelpTopicTexts &texts(HelpTopic topic);

QString title(HelpTopic topic, AppLanguage language);
QString body(HelpTopic topic, AppLanguage language);
// Always a text; empty for a topic without a note.
QString technicalNote(HelpTopic topic, AppLanguage language);

} // namespace halvet
