// The storage addresses: the S3 endpoint normaliser and the R2 account reader (pasted text), and
// the SFTP details of the form. The input is endpoint, bucket, host, port, user and folder, cut
// at NUL characters. Properties: an endpoint the normaliser keeps holds no control character and
// a port of 1 to 65535 when it names one; SFTP details the checks accept build an address and
// options, and the address read back (as the recovery-kit reader reads it) names the same server,
// port, user and folder.

#include "FuzzInput.h"
#include "Security/RecoveryKitError.h"
#include "Security/RecoveryKitPDFParser.h"
#include "Storage/S3BackendConfig.h"
#include "Storage/SFTPBackendConfig.h"

#include <QRegularExpression>

using namespace halvet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList parts = fuzz::fields(fuzz::text(data, size), 6);
    const QString &endpoint = parts.at(0);
    const QString &bucket = parts.at(1);

    const S3NormalizedEndpoint normalized = S3BackendConfig::parseAndNormalizeEndpoint(endpoint, bucket);
    if (!normalized.endpointURL.isEmpty()) {
        const QString &url = normalized.endpointURL;
        fuzz::check(std::none_of(url.cbegin(), url.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }),
                    "a kept endpoint holds no control character", url);
        static const QRegularExpression port(QStringLiteral(":([0-9]*)\\z"));
        const QRegularExpressionMatch match = port.match(url);
        if (match.hasMatch() && !url.endsWith(QLatin1String("://"))) {
            const int number = match.captured(1).toInt();
            fuzz::check(number >= 1 && number <= 65535, "a kept endpoint's port is 1 to 65535", url);
        }
    }
    S3BackendConfig::extractR2AccountInfo(endpoint);

    const QString &host = parts.at(2);
    bool isNumber = false;
    const int port = parts.at(3).toInt(&isNumber);
    const QString &user = parts.at(4);
    const QString &folder = parts.at(5);
    if (!isNumber || SFTPBackendConfig::validationError(host, port, user))
        return 0;
    const SFTPBackendConfig config(host, port, user, folder);
    QString address;
    try {
        address = config.resticURI();
        config.extendedOptions();
    } catch (const SFTPConfigError &error) {
        fuzz::fail("accepted details build an address", error.description());
    }
    if (config.host.isEmpty() || config.username.isEmpty() || config.remotePath.isEmpty())
        return 0;
    try {
        const std::optional<RepositoryBackend> read =
            RecoveryKitPDFParser::reconstructBackend(QStringLiteral("SFTP"), address, std::nullopt, std::nullopt);
        fuzz::check(read == RepositoryBackend::sftp(config), "the address reads back as the same server", address);
    } catch (const RecoveryKitError &error) {
        fuzz::fail("the address reads back", address + QLatin1Char('\n') + error.description());
    }
    return 0;
}
