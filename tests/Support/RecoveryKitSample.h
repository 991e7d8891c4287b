#pragma once

#include "Security/RecoveryKitPDFGenerator.h"
#include "Security/RecoveryKitPayload.h"
#include "Storage/RepositoryBackend.h"

#include <QByteArray>
#include <QDateTime>

namespace halvet::test {

// The recovery kit the application writes for a location named `name` at `backend` with `key`.
inline QByteArray recoveryKitPDF(const QString &name, const RepositoryBackend &backend, const QString &key)
{
    RecoveryKitPayload payload;
    payload.repositoryName = name;
    payload.providerName = displayName(backend.preset());
    payload.resticRepositoryURI = backend.resticURI();
    payload.masterKey = key;
    payload.resticVersion = QStringLiteral("0.18.0");
    payload.generatedAt = QDateTime::currentDateTimeUtc();
    return RecoveryKitPDFGenerator::generatePDFData(payload);
}

} // namespace halvet::test
