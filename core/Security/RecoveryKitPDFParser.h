#pragma once

#include "Security/ParsedRecoveryKit.h"
#include "Security/QRPayloadJSON.h"
#include "Storage/S3BucketLookupStyle.h"
#include "Storage/StorageProviderPreset.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace halvet {

// Reads a recovery kit (written by RecoveryKitPDFGenerator) back: the labelled lines of its text,
// its QR code, the master key checked against the printed fingerprint, and the storage backend
// rebuilt from the restic address. The PDF is untrusted input: rendering is bounded in pixels,
// unknown addresses and unsafe SFTP details are refused. Failures are RecoveryKitError::parseFailed.
class RecoveryKitPDFParser
{
public:
    // Reads the whole file; a read failure is parseFailed with its description.
    static ParsedRecoveryKit parse(const QString &pdfURL);
    static ParsedRecoveryKit parse(const QByteArray &pdfData);
    // The kit from the document's text and its QR content (which wins where both tell).
    static ParsedRecoveryKit parseText(const QString &text, const std::optional<QRPayloadJSON> &qr);

    // The QR content of the document's first page; a code that is not JSON is taken as the bare
    // key. Nothing when there is no readable code.
    static std::optional<QRPayloadJSON> extractQRPayload(const QByteArray &pdfData);

    // Joins key pieces (from a key box whose line breaks may have been blanks) so that the
    // fingerprint matches: without blanks, with blanks, then each blank/no-blank choice per gap
    // (2 to 10 pieces).
    static std::optional<QString> recoverWrappedKeyMatchingFingerprint(const QStringList &parts,
                                                                       const QString &expectedFingerprint);

    static StorageProviderPreset preset(const QString &providerName, const QString &uri);

    // The backend for a restic address: "s3:…" (nothing when no endpoint or bucket can be read),
    // "sftp://…" (nothing without a user or a path), or a local path. The folder of an "s3:" or
    // "sftp://" address is read as restic reads it (see ResticURLPath). Throws parseFailed for an
    // address of another restic backend ("scheme:…") and for an SFTP host or user that the SFTP
    // form would refuse.
    static std::optional<RepositoryBackend> reconstructBackend(const QString &providerName, const QString &resticURI,
                                                               const std::optional<QString> &explicitRegion,
                                                               const std::optional<S3BucketLookupStyle> &explicitLookup);

    // The most pixels the page is rendered with for QR detection.
    static constexpr qint64 kMaxRenderPixels = 16'000'000;
};

} // namespace halvet
