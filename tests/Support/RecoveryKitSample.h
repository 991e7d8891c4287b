#pragma once

#include "Security/RecoveryKitPDFGenerator.h"
#include "Security/RecoveryKitPayload.h"
#include "Storage/RepositoryBackend.h"

#include <QByteArray>
#include <QDateTime>

namespace halvet::test {

// What the application's recovery kit holds for a location named `name` at `backend` with `key`.
inline RecoveryKitPayload recoveryKitPayload(const QString &name, const RepositoryBackend &backend, const QString &key)
{
    RecoveryKitPayload payload;
    payload.repositoryName = name;
    payload.providerName = displayName(backend.preset());
    payload.resticRepositoryURI = backend.resticURI();
    payload.masterKey = key;
    payload.resticVersion = QStringLiteral("0.18.0");
    payload.generatedAt = QDateTime::currentDateTimeUtc();
    return payload;
}

// The recovery kit the application writes for that location.
inline QByteArray recoveryKitPDF(const QString &name, const RepositoryBackend &backend, const QString &key)
{
    return RecoveryKitPDFGenerator::generatePDFData(recoveryKitPayload(name, backend, key));
}

} // namespace halvet::test
