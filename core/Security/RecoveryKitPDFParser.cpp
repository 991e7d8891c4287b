/*
 * Turns the bytes of a recovery kit PDF back into a ParsedRecoveryKit. Both parse() overloads end
 * in parseText(), which gets the text of the pages and the QR payload of the first page, sorts the
 * lines by their printed labels, picks between the two sources field by field and settles the
 * master key. reconstructBackend() then takes the restic address apart with the S3 or SFTP helper,
 * while preset() derives the provider from name and address. A kit without a key or an address
 * throws, but an address in which a helper finds no bucket, user or folder only leaves the backend
 * empty.
 */
#include "RecoveryKitPDFParser.h"

#include "Documents/DocumentLibrary.h"

#include "Security/MasterKeyGenerator.h"
#include "Security/RecoveryKitError.h"
#include "Security/RecoveryKitPDFGenerator.h"
#include "Storage/ResticURLPath.h"
#include "Storage/S3BackendConfig.h"
#include "Storage/SFTPBackendConfig.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace halvet {
namespace {

// The library that reads the file; throws when it is missing.
const DocumentLibrary &documentLibrary()
{
    const DocumentLibrary *library = DocumentLibrary::shared();
    if (!library)
        throw RecoveryKitError::parseFailed(DocumentLibrary::loadError());
    return *library;
}

// Pages without text are skipped. The joining line break keeps the last line of one page apart
// from the first of the next, since parseText() works line by line.
QString documentText(const PdfDocument &document)
{
    QStringList pages;
    for (int index = 0; index < document.pageCount(); ++index) {
        if (const std::optional<QString> text = document.pageText(index))
            pages.append(*text);
    }
    return pages.join(QLatin1Char('\n'));
}

// Base 10 is fixed, so "0x16" is refused. On failure toInt() leaves 0 in `value`, which is why
// callers parse into a scratch variable and copy it only on success.
bool parsesAsInteger(const QString &text, int &value)
{
    bool ok = false;
    value = text.toInt(&ok, 10);
    return ok;
}

// The address is read as restic reads it: without its query and fragment, the folder decoded.
std::optional<RepositoryBackend> sftpBackend(const QString &address)
{
    const QString rest = ResticURLPath::withoutQueryAndFragment(address.mid(int(QStringLiteral("sftp://").size())));
    // The user ends at the last "@" before the folder: one in the folder is part of the folder.
    const qsizetype at = rest.left(rest.indexOf(QLatin1Char('/'))).lastIndexOf(QLatin1Char('@'));
    // An address with no "/" at all has been searched whole, because left(-1) returns the full
    // string; it is turned away by the slash check further down.
    if (at < 0)
        return std::nullopt;
    QString username = ResticURLPath::percentDecodedOrUnchanged(rest.left(at));
    const QString afterUser = rest.mid(at + 1);
    const qsizetype slash = afterUser.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    const QString hostPart = afterUser.left(slash);
    // Only the separating slash is dropped: "nas/kit" gives the relative folder "kit", "nas//kit"
    // the absolute "/kit".
    QString remotePath = ResticURLPath::decode(afterUser.mid(slash + 1));

    QString host = hostPart;
    // Stays 22 when the port is absent or no number; such a port does not refuse the address.
    int port = 22;
    // An IPv6 host holds colons itself, so the bracket has to be looked for before any split at a
    // colon: "[::1]:2222" gives host "::1" and port 2222.
    const qsizetype closing = hostPart.indexOf(QLatin1Char(']'));
    if (hostPart.startsWith(QLatin1Char('[')) && closing >= 0) {
        host = hostPart.mid(1, closing - 1);
        const QString afterBracket = hostPart.mid(closing + 1);
        int parsed = 0;
        if (afterBracket.startsWith(QLatin1Char(':')) && afterBracket.size() > 1 && parsesAsInteger(afterBracket.mid(1), parsed))
            port = parsed;
    } else if (const qsizetype colon = hostPart.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        host = hostPart.left(colon);
        int parsed = 0;
        const QString portText = hostPart.mid(colon + 1);
        if (!portText.isEmpty() && parsesAsInteger(portText, parsed))
            port = parsed;
    }

    // restic decodes the host (an IPv6 zone is written "%25" + zone).
    host = ResticURLPath::percentDecodedOrUnchanged(host).trimmed();
    username = username.trimmed();
    remotePath = remotePath.trimmed();
    // Brackets that were written percent-encoded show up only after the decoding above, too late
    // for the bracket branch, so they are taken off here.
    if (host.size() >= 2 && host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);

    // A kit is outside input: its host and user must pass the checks of the SFTP form.
    if (const std::optional<SFTPConfigError> problem = SFTPBackendConfig::validationError(host, port, username))
        throw RecoveryKitError::parseFailed(problem->description());
    // The address does not tell how to sign in, so the backend starts out with the SSH key method.
    return RepositoryBackend::sftp(SFTPBackendConfig(host, port, username, remotePath, SFTPAuthMethod::sshKey,
                                                     std::nullopt, std::nullopt, 5));
}

// Builds an S3 backend from an address that must begin with "s3:", since three characters are cut
// off unchecked. Values the kit states outright win over those read from the endpoint, and these
// over the preset's defaults.
std::optional<RepositoryBackend> s3Backend(StorageProviderPreset preset, const QString &address,
                                           const std::optional<QString> &explicitRegion,
                                           const std::optional<S3BucketLookupStyle> &explicitLookup)
{
    // As restic reads the address: without its query and fragment, bucket and prefix decoded.
    const S3NormalizedEndpoint parsed =
        S3BackendConfig::parseAndNormalizeEndpoint(ResticURLPath::withoutQueryAndFragment(address.mid(3)), QString());
    // A missing bucket becomes an empty string here, so one test below covers both an absent and
    // an empty one.
    const QString bucket = ResticURLPath::decode(parsed.inferredBucket.value_or(QString()));
    if (parsed.endpointURL.isEmpty() || bucket.isEmpty())
        return std::nullopt;

    // Remains automatic for presets that are not named below when the kit states no style.
    S3BucketLookupStyle lookup = S3BucketLookupStyle::automatic;
    if (explicitLookup)
        lookup = *explicitLookup;
    else if (preset == StorageProviderPreset::awsS3 || preset == StorageProviderPreset::aliyunOSS
             || preset == StorageProviderPreset::tencentCOS)
        lookup = S3BucketLookupStyle::dns;
    else if (preset == StorageProviderPreset::rustFS)
        lookup = S3BucketLookupStyle::path;

    // An empty explicit region counts as not given and falls through to the endpoint's own, then
    // to the preset's default.
    QString region;
    if (explicitRegion && !explicitRegion->isEmpty())
        region = *explicitRegion;
    else if (parsed.inferredRegion)
        region = *parsed.inferredRegion;
    else
        region = defaultRegion(preset);

    return RepositoryBackend::s3(S3BackendConfig(preset, parsed.endpointURL, region, bucket,
                                                 ResticURLPath::decode(parsed.inferredPrefix.value_or(QString())),
                                                 lookup, 5));
}

QString defaultNameFor(const std::optional<RepositoryBackend> &backend)
{
    if (!backend)
        return QStringLiteral("Recovered Repository");
    return displayName(backend->preset());
}

} // namespace

ParsedRecoveryKit RecoveryKitPDFParser::parse(const QString &pdfURL)
{
    QFile file(pdfURL);
    if (!file.open(QIODevice::ReadOnly))
        throw RecoveryKitError::parseFailed(file.errorString());
    const QByteArray data = file.readAll();
    // readAll() returns whatever it got before an error, so without this check a truncated PDF
    // would be parsed as if it were whole.
    if (file.error() != QFileDevice::NoError)
        throw RecoveryKitError::parseFailed(file.errorString());
    return parse(data);
}

ParsedRecoveryKit RecoveryKitPDFParser::parse(const QByteArray &pdfData)
{
    const std::unique_ptr<PdfDocument> document = documentLibrary().openPdf(pdfData);
    // A document that could not be opened counts as one without text, so both end in the same
    // error.
    const QString text = document ? documentText(*document) : QString();
    if (text.trimmed().isEmpty())
        throw RecoveryKitError::parseFailed(QStringLiteral("Unable to extract text from PDF."));
    // The QR code is optional: without one, the kit is read from its text alone.
    return parseText(text, extractQRPayload(pdfData));
}

// Works in three stages: sort the lines into fields, choose between text and QR code for each
// field, then settle and check the key before the backend is built. Text extraction can wrap a
// name, address or key over several lines, so these three are gathered as pieces and joined
// afterwards.
ParsedRecoveryKit RecoveryKitPDFParser::parseText(const QString &text, const std::optional<QRPayloadJSON> &qr)
{
    using Generator = RecoveryKitPDFGenerator;

    static const QRegularExpression lineBreaks(QStringLiteral("\\r\\n|[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    const QStringList lines = text.split(lineBreaks);

    QStringList nameParts;
    QStringList addressParts;
    QStringList keyParts;
    QString providerName;
    std::optional<QString> repositoryID;
    std::optional<QString> printedFingerprint;
    std::optional<QString> accessKeyHint;
    std::optional<QString> printedRegion;
    std::optional<QString> printedLookup;
    // At most one of these three flags is set after a line; it tells which field an unlabelled
    // next line belongs to.
    bool inKey = false;
    bool collectingName = false;
    bool collectingAddress = false;

    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        // Skipped before the flags are touched, so a blank line within a wrapped value does not
        // end it.
        if (line.isEmpty())
            continue;
        // Inside the key box each line is key text, even one that looks like a label; only the
        // restore heading or the vendor lock-in line ends it. Testing labels first could tear a
        // user's own passphrase apart.
        if (inKey && !line.startsWith(QLatin1String("3. EMERGENCY RESTORE")) && !line.startsWith(Generator::kNoVendorLockInPrefix)) {
            keyParts.append(line);
            continue;
        }
        const auto restAfter = [&line](const QString &label) { return line.mid(label.size()).trimmed(); };
        // The flags are remembered and then cleared, so that a labelled line ends the value before
        // it. This is also why the crypto suite and key heading lines have branches that do
        // nothing: without them, they would be appended to a wrapped name or address.
        const bool wasCollectingName = collectingName;
        const bool wasCollectingAddress = collectingAddress;
        inKey = collectingName = collectingAddress = false;

        if (line.startsWith(Generator::kMasterKeyLabel)) {
            // The key starts on the next line; text behind the label itself is not read.
            inKey = true;
        } else if (line.startsWith(Generator::kRepositoryNameLabel)) {
            const QString rest = restAfter(Generator::kRepositoryNameLabel);
            if (!rest.isEmpty())
                nameParts.append(rest);
            collectingName = true;
        } else if (line.startsWith(Generator::kStorageProviderLabel)) {
            providerName = restAfter(Generator::kStorageProviderLabel);
        } else if (line.startsWith(Generator::kResticURILabel)) {
            const QString rest = restAfter(Generator::kResticURILabel);
            if (!rest.isEmpty())
                addressParts.append(rest);
            collectingAddress = true;
        } else if (line.startsWith(Generator::kRepositoryIDLabel)) {
            const QString rest = restAfter(Generator::kRepositoryIDLabel);
            // A value opening with "(" is not taken as an ID, which leaves repositoryID unset.
            if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('(')))
                repositoryID = rest;
        } else if (line.startsWith(Generator::kKeyFingerprintLabel)) {
            QString rest = restAfter(Generator::kKeyFingerprintLabel);
            // The prefix is cut because the value is later compared with what keyFingerprint()
            // returns: "SHA256:ab12" is kept as "ab12".
            if (rest.startsWith(QLatin1String("SHA256:")))
                rest = rest.mid(7);
            if (!rest.isEmpty())
                printedFingerprint = rest;
        } else if (line.startsWith(Generator::kCryptoSuiteLabel)) {
            // nothing to read
        } else if (line.startsWith(Generator::kS3AccessKeyIDLabel)) {
            const QString rest = restAfter(Generator::kS3AccessKeyIDLabel);
            if (!rest.isEmpty())
                accessKeyHint = rest;
        } else if (line.startsWith(Generator::kS3RegionLabel)) {
            const QString rest = restAfter(Generator::kS3RegionLabel);
            if (!rest.isEmpty())
                printedRegion = rest;
        } else if (line.startsWith(Generator::kS3AddressingLabel)) {
            const QString rest = restAfter(Generator::kS3AddressingLabel);
            if (!rest.isEmpty())
                printedLookup = rest;
        } else if (line.startsWith(Generator::kMasterKeyHeading)) {
            // the key follows its own label
        } else if (wasCollectingName) {
            nameParts.append(line);
            collectingName = true;
        } else if (wasCollectingAddress) {
            addressParts.append(line);
            collectingAddress = true;
        }
    }

    const QString nameFromText = nameParts.join(QLatin1Char(' ')).trimmed();
    const QString addressFromText = addressParts.join(QString());

    const auto presentAndNotEmpty = [](const std::optional<QString> &value) { return value && !value->isEmpty(); };
    // Name and address prefer the QR code, which has no line breaks to guess at; an empty value
    // there falls back to the text.
    const QString name = qr && presentAndNotEmpty(qr->name) ? *qr->name : nameFromText;
    const QString address = qr && presentAndNotEmpty(qr->uri) ? *qr->uri : addressFromText;
    // Region and addressing style go the other way round: the printed value wins and the QR code
    // only fills a gap.
    std::optional<QString> region = printedRegion;
    if (!region && qr && presentAndNotEmpty(qr->region))
        region = qr->region;
    std::optional<QString> lookupText = printedLookup;
    if (!lookupText && qr && presentAndNotEmpty(qr->lookup))
        lookupText = qr->lookup;

    QString key;
    // A key from the QR code is used unchanged, but still has to pass the fingerprint check below.
    if (qr && !qr->key.isEmpty()) {
        key = qr->key;
    } else {
        const QString joined = keyParts.join(QString());
        // A key with this prefix is taken to contain no blanks, so any found in the text are
        // dropped without consulting the fingerprint.
        if (joined.startsWith(QLatin1String("HALV-"))) {
            key = joined;
            key.remove(QLatin1Char(' '));
        } else if (printedFingerprint) {
            // Any other key may contain blanks, and a line break may have swallowed one. The
            // printed fingerprint decides which joining is right; if none fits, the plain joining
            // is kept and the check below throws.
            const QString spaced = keyParts.join(QLatin1Char(' '));
            if (const auto recovered = recoverWrappedKeyMatchingFingerprint(keyParts, *printedFingerprint))
                key = *recovered;
            else if (MasterKeyGenerator::keyFingerprint(spaced) == *printedFingerprint)
                key = spaced;
            else
                key = joined;
        } else {
            // With no fingerprint to test against, the pieces are joined without blanks.
            key = joined;
        }
    }

    if (key.isEmpty())
        throw RecoveryKitError::parseFailed(QStringLiteral("Master Encryption Key not found in PDF."));
    // This also catches a QR code whose key differs from the one the printed fingerprint belongs
    // to. A kit without a printed fingerprint skips the comparison.
    if (printedFingerprint) {
        const QString computed = MasterKeyGenerator::keyFingerprint(key);
        if (computed != *printedFingerprint)
            throw RecoveryKitError::parseFailed(
                QStringLiteral("Extracted Master Key fingerprint mismatch (%1 != %2).").arg(computed, *printedFingerprint));
    }
    // restic trims white space around a password, so such a key is not the one the repository
    // uses: connecting with it would store something else than the key that opens it.
    if (key.trimmed() != key)
        throw RecoveryKitError::parseFailed(
            QStringLiteral("Master Encryption Key in PDF begins or ends with white space, which restic does not use."));
    if (address.isEmpty())
        throw RecoveryKitError::parseFailed(QStringLiteral("Restic URI not found in PDF."));

    // Left empty when neither source states a style, so that s3Backend() picks one from the
    // preset.
    const std::optional<S3BucketLookupStyle> lookup =
        lookupText ? s3BucketLookupStyleFromRaw(*lookupText) : std::optional<S3BucketLookupStyle>();
    ParsedRecoveryKit kit;
    // Must come before the name, whose fallback is derived from the backend. The address is stored
    // as read, even when no backend could be built from it.
    kit.backend = reconstructBackend(providerName, address, region, lookup);
    kit.repositoryName = name.isEmpty() ? defaultNameFor(kit.backend) : name;
    kit.providerName = providerName;
    kit.resticRepositoryURI = address;
    kit.repositoryID = repositoryID;
    kit.keyFingerprint = printedFingerprint;
    kit.s3AccessKeyIDHint = accessKeyHint;
    kit.masterKey = key;
    return kit;
}

std::optional<QRPayloadJSON> RecoveryKitPDFParser::extractQRPayload(const QByteArray &pdfData)
{
    // A missing library throws, whereas an unreadable document, page or code merely returns
    // nothing.
    const DocumentLibrary &library = documentLibrary();
    const std::unique_ptr<PdfDocument> document = library.openPdf(pdfData);
    if (!document || document->pageCount() < 1)
        return std::nullopt;

    // Four pixels per point, but never more than kMaxRenderPixels: the page size comes from the
    // file, and a forged one must not make us allocate gigabytes.
    const QSizeF box = document->pageSize(0);
    const double width = box.width();
    const double height = box.height();
    // Written as negated comparisons so that a NaN size is turned away too.
    if (!(width * 4 >= 1) || !(height * 4 >= 1))
        return std::nullopt;
    // An A4 page of 595 x 842 points needs about 8 million pixels at scale 4 and keeps it. A page
    // of 2000 x 2000 would need 64 million, so its scale becomes 4 * sqrt(16 / 64) = 2, giving
    // 4000 x 4000.
    double scale = 4;
    const double pixelsAtFour = width * 4 * height * 4;
    if (pixelsAtFour > double(kMaxRenderPixels))
        scale = 4 * std::sqrt(double(kMaxRenderPixels) / pixelsAtFour);
    // Shrinking a long, thin page can push its short side below one pixel, so the test is repeated
    // with the final scale.
    if (width * scale < 1 || height * scale < 1)
        return std::nullopt;

    // A point is 1/72 inch, so scale 4 means 288 dots per inch.
    const QImage image = document->renderPage(0, 72.0 * scale, false);
    // Rounding each side to whole pixels can exceed the limit slightly, hence the margin that
    // grows with the sides. The product is taken in 64 bits because two int sides could overflow.
    if (image.isNull() || qint64(image.width()) * image.height() > kMaxRenderPixels + 2 * (image.width() + image.height()))
        return std::nullopt;

    // The first code that is not empty decides; later ones are not looked at.
    for (const QByteArray &message : library.readQRCodes(image)) {
        if (message.isEmpty())
            continue;
        if (std::optional<QRPayloadJSON> payload = QRPayloadJSON::fromJson(message))
            return payload;
        QRPayloadJSON bare;
        bare.key = QString::fromUtf8(message);
        return bare;
    }
    return std::nullopt;
}

std::optional<QString> RecoveryKitPDFParser::recoverWrappedKeyMatchingFingerprint(const QStringList &parts,
                                                                                  const QString &expectedFingerprint)
{
    if (parts.isEmpty())
        return std::nullopt;
    // The two likeliest joinings are tried for any number of pieces, before the limit on the count
    // applies.
    for (const QString &candidate : {parts.join(QString()), parts.join(QLatin1Char(' '))}) {
        if (MasterKeyGenerator::keyFingerprint(candidate) == expectedFingerprint)
            return candidate;
    }
    const qsizetype count = parts.size();
    // Each further piece doubles the work; ten pieces have nine gaps and so 2^9 = 512
    // combinations.
    if (count < 2 || count > 10)
        return std::nullopt;
    const quint32 masks = quint32(1) << (count - 1);
    // Bit n of the mask puts a blank into gap n. With "ab", "cd", "ef", mask 1 gives "ab cdef" and
    // mask 2 gives "abcd ef". Mask 0, no blanks, has been tried above.
    for (quint32 mask = 1; mask < masks; ++mask) {
        QString candidate = parts.first();
        for (qsizetype gap = 0; gap < count - 1; ++gap) {
            if (mask & (quint32(1) << gap))
                candidate += QLatin1Char(' ');
            candidate += parts[gap + 1];
        }
        if (MasterKeyGenerator::keyFingerprint(candidate) == expectedFingerprint)
            return candidate;
    }
    return std::nullopt;
}

// The first match wins, so the order matters: the address scheme, then known providers by domain
// or name, then the generic cases. Names are compared in lower case, addresses as written.
StorageProviderPreset RecoveryKitPDFParser::preset(const QString &providerName, const QString &uri)
{
    const QString name = providerName.toLower();
    const auto nameHas = [&name](const char *word) { return name.contains(QString::fromUtf8(word)); };
    const auto addressHas = [&uri](const char *domain) { return uri.contains(QLatin1String(domain)); };

    if (uri.startsWith(QLatin1String("sftp://")))
        return StorageProviderPreset::sftp;
    if (!uri.startsWith(QLatin1String("s3:")) && (uri.startsWith(QLatin1Char('/')) || uri.startsWith(QLatin1Char('~'))))
        return StorageProviderPreset::local;
    if (addressHas("r2.cloudflarestorage.com") || nameHas("cloudflare") || nameHas("r2"))
        return StorageProviderPreset::cloudflareR2;
    if (addressHas("aliyuncs.com") || nameHas("aliyun") || nameHas("阿里云"))
        return StorageProviderPreset::aliyunOSS;
    if (addressHas("myqcloud.com") || addressHas("tencentcos.cn") || nameHas("tencent") || nameHas("腾讯"))
        return StorageProviderPreset::tencentCOS;
    if (addressHas("amazonaws.com") || nameHas("amazon") || nameHas("aws"))
        return StorageProviderPreset::awsS3;
    if (addressHas("backblazeb2.com") || nameHas("backblaze") || nameHas("b2"))
        return StorageProviderPreset::backblazeB2;
    if (nameHas("rustfs"))
        return StorageProviderPreset::rustFS;
    // Has to follow the provider checks, or it would claim their "s3:" addresses as well.
    if (uri.startsWith(QLatin1String("s3:")))
        return StorageProviderPreset::customS3;
    if (nameHas("sftp") || nameHas("nas"))
        return StorageProviderPreset::sftp;
    return StorageProviderPreset::local;
}

std::optional<RepositoryBackend> RecoveryKitPDFParser::reconstructBackend(
    const QString &providerName, const QString &resticURI, const std::optional<QString> &explicitRegion,
    const std::optional<S3BucketLookupStyle> &explicitLookup)
{
    // The preset only shapes an S3 backend; whether the result is SFTP or local depends on the
    // address alone.
    const StorageProviderPreset kitPreset = preset(providerName, resticURI);
    if (resticURI.startsWith(QLatin1String("s3:")))
        return s3Backend(kitPreset, resticURI, explicitRegion, explicitLookup);
    if (resticURI.startsWith(QLatin1String("sftp://")))
        return sftpBackend(resticURI);
    // Another restic backend ("rest:", "b2:", "sftp:user@host:…", …) is no local folder: taking
    // it as a path would point the location somewhere the kit never meant.
    static const QRegularExpression otherBackend(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    // The pattern wants at least two characters before the colon, so a drive path such as "C:/kit"
    // stays local while "b2:bucket" is refused.
    if (otherBackend.match(resticURI).hasMatch())
        throw RecoveryKitError::parseFailed(QStringLiteral("Unsupported repository address in PDF."));
    // Whatever is left, a relative path included, is taken as a local folder unchanged.
    return RepositoryBackend::local(resticURI);
}

} // namespace halvet
