// The recovery kit's text and QR content as the reader takes them from a PDF. The input is the
// page text, then the QR content, cut at a NUL character. Properties: a kit is read or refused
// with RecoveryKitError, nothing else; the storage it names can be used as it is (its address and
// options are built without error), and an SFTP address read back from it names the same storage.

#include "FuzzInput.h"
#include "Security/RecoveryKitError.h"
#include "Security/RecoveryKitPDFParser.h"
#include "Storage/SFTPBackendConfig.h"

using namespace halvet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList parts = fuzz::fields(fuzz::text(data, size), 2);
    const std::optional<QRPayloadJSON> qr = parts.at(1).isEmpty() ? std::nullopt : QRPayloadJSON::fromJson(parts.at(1).toUtf8());
    ParsedRecoveryKit kit;
    try {
        kit = RecoveryKitPDFParser::parseText(parts.at(0), qr);
    } catch (const RecoveryKitError &) {
        return 0;
    }
    if (!kit.backend)
        return 0;
    try {
        const QString address = kit.backend->resticURI();
        kit.backend->extendedOptions();
        if (kit.backend->sftpConfig()) {
            const std::optional<RepositoryBackend> again =
                RecoveryKitPDFParser::reconstructBackend(QString(), address, std::nullopt, std::nullopt);
            fuzz::check(again == kit.backend, "an SFTP address read back names the same storage", address);
        }
    } catch (const SFTPConfigError &error) {
        fuzz::fail("the storage a kit names can be used", error.description());
    } catch (const RecoveryKitError &error) {
        fuzz::fail("the address of a kit's storage reads back", error.description());
    }
    return 0;
}
