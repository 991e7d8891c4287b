#pragma once

#include "Security/RecoveryKitPayload.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

namespace halvet {

// The recovery kit: a one-page PDF (US Letter) with the location's metadata, the master key in a
// framed box beside a QR code of the key and the connection data, and the plain restic commands
// that list and restore the snapshots on any system. RecoveryKitPDFParser reads it back and
// relies on its labels, headings and QR content.
class RecoveryKitPDFGenerator
{
public:
    // Labels and headings that the reader looks for.
    static const QString kRepositoryNameLabel;
    static const QString kStorageProviderLabel;
    static const QString kResticURILabel;
    static const QString kRepositoryIDLabel;
    static const QString kKeyFingerprintLabel;
    static const QString kCryptoSuiteLabel;
    static const QString kS3RegionLabel;
    static const QString kS3AddressingLabel;
    static const QString kS3AccessKeyIDLabel;
    static const QString kMasterKeyHeading;
    static const QString kMasterKeyLabel;
    static const QString kRestoreHeading;
    static const QString kNoVendorLockInPrefix;

    // Throws RecoveryKitError::pdfContextCreationFailed when no PDF can be drawn.
    static QByteArray generatePDFData(const RecoveryKitPayload &payload);

    // Writes the kit atomically with mode 0600 (a temporary file beside the destination, then a
    // rename). Throws std::filesystem::filesystem_error when the folder cannot be created and
    // RecoveryKitError otherwise.
    static void exportPDF(const RecoveryKitPayload &payload, const QString &destination);

    // Metadata values: pieces of at most maxChars characters, cut after the last "/" or "-"
    // that fits (not at the very start), else hard.
    static QStringList wrapMonospaceToken(const QString &text, int maxChars);
    // The master key: lines of at most maxColumns display columns (characters from U+2E80 on
    // count 2), broken after the last "-" of a line where there is one.
    static QStringList wrapKeyForBox(const QString &key, int maxColumns);
    // A shell command line: pieces of maxChars - 2 characters, each followed by a continuation
    // backslash, never cut right after an escaping backslash (which would change the command).
    static QStringList wrapShellLine(const QString &line, int maxChars);
    // The first candidate that fits a QR code (level M up to 115 modules, then level L up to 185),
    // as a black-and-white image of floor(600 / modules) (at least 2) pixels per module; nothing
    // when none fits or the module that makes QR codes (DocumentLibrary) did not load.
    static std::optional<QImage> makeResilientQRCodeImage(const QStringList &candidates);

    // What the kit's parts are made of, for the page and for tests.
    struct KeyTypesetting
    {
        double fontSize;
        double lineHeight;
        int columns;

        bool operator==(const KeyTypesetting &) const = default;
    };
    static KeyTypesetting keyTypesetting(const QString &key);
    static int displayWidth(const QString &text);
    // Backslash, double quote, dollar sign and backquote escaped for use inside double quotes;
    // an exclamation mark becomes a closing quote, backslash, "!" and a reopening quote, which
    // an interactive shell does not take for a history reference.
    static QString shellEscape(const QString &value);
    static QStringList commandLines(const RecoveryKitPayload &payload);
    // Full payload, reduced payload (no address and name), then the bare key.
    static QStringList qrCandidates(const RecoveryKitPayload &payload);

    static QString resticWebsite();
    static QString productWebsite();
};

} // namespace halvet
