/*
 * Turns what a user pastes or a provider form holds into an S3 repository configuration, and turns
 * that configuration into restic's address, restic's options and JSON. The normalising constructor
 * sends the endpoint through parseAndNormalizeEndpoint, which splits off scheme, port and path and
 * lets recognizeHost match the host against a table of provider forms. Bucket, region and prefix
 * found there fill the fields left open. The factories first build an endpoint from an account or
 * region and then take the same route. Reading JSON bypasses all of this, so code using a stored
 * configuration can't rely on normalised values.
 */
#include "S3BackendConfig.h"

#include "Storage/BackendJsonReader.h"
#include "Storage/ResticURLPath.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace halvet {
namespace {

// toJson and fromJson share these keys, and fromJson requires each of them, so renaming one makes
// configurations that are already stored unreadable.
const QString kPreset = QStringLiteral("preset");
const QString kEndpointURL = QStringLiteral("endpointURL");
const QString kRegion = QStringLiteral("region");
const QString kBucket = QStringLiteral("bucket");
const QString kPrefix = QStringLiteral("prefix");
const QString kBucketLookup = QStringLiteral("bucketLookup");
const QString kConnections = QStringLiteral("connections");

// Trims "/" and " " (only these two) from both ends.
QString trimSlashesAndSpaces(const QString &text)
{
    const auto isTrimmed = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char(' '); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    // For text made up of trimmed characters alone, begin reaches end here, the second loop does
    // nothing and the result is empty. " /backups/2024/ " becomes "backups/2024"; inner slashes
    // stay.
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}


// The providers' documented S3 domains.
const QString r2Domain = QStringLiteral("r2.cloudflarestorage.com");
const QString b2Domain = QStringLiteral("backblazeb2.com");
const QString awsDomain = QStringLiteral("amazonaws.com");
// regionEndpoint picks this domain for regions that start with "cn-".
const QString awsChinaDomain = QStringLiteral("amazonaws.com.cn");
const QString aliyunDomain = QStringLiteral("aliyuncs.com");
const QString tencentDomain = QStringLiteral("myqcloud.com");

bool hasControlCharacter(const QString &text)
{
    // The category covers tab, line breaks and DEL as well as U+0080 to U+009F. The endpoint
    // parser trims first, so a line break at the end of a pasted address does no harm, while one
    // inside it gets the address refused.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// ":" and a port from 1 to 65535 in decimal digits.
bool isPortSuffix(const QString &suffix)
{
    // The limit of five digits keeps toInt from overflowing; the range test below then turns away
    // ":0" and values such as ":65536", which still fit the pattern.
    static const QRegularExpression port(QRegularExpression::anchoredPattern(QStringLiteral(":[0-9]{1,5}")));
    if (!port.match(suffix).hasMatch())
        return false;
    const int number = QStringView(suffix).sliced(1).toInt();
    return number >= 1 && number <= 65535;
}

// Takes its argument by value because it shortens the copy in place. "host///" becomes "host", and
// text made only of slashes becomes empty.
QString withoutTrailingSlashes(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

// Keeps "no prefix" apart from an empty one: callers pass what is left after the bucket component,
// which may be nothing.
std::optional<QString> joinedOrNone(const QStringList &components)
{
    if (components.isEmpty())
        return std::nullopt;
    return components.join(QLatin1Char('/'));
}

// The specifier may carry a jurisdiction, as in "<id>.eu", which then becomes part of the host
// name.
QString r2Endpoint(const QString &accountSpecifier)
{
    return QStringLiteral("https://") + accountSpecifier + QLatin1Char('.') + r2Domain;
}

// The endpoint of a region-driven provider for a region (used as given: the callers trim, and
// the synthesiser also lower-cases).
QString regionEndpoint(StorageProviderPreset preset, const QString &region)
{
    switch (preset) {
    case StorageProviderPreset::backblazeB2:
        return QStringLiteral("https://s3.") + region + QLatin1Char('.') + b2Domain;
    case StorageProviderPreset::awsS3:
        return QStringLiteral("https://s3.") + region + QLatin1Char('.')
               + (region.toLower().startsWith(QLatin1String("cn-")) ? awsChinaDomain : awsDomain);
    case StorageProviderPreset::aliyunOSS:
        // Accepts both spellings of a region: "cn-hangzhou" and "oss-cn-hangzhou" lead to the same
        // host, without a doubled "oss-".
        return QStringLiteral("https://") + (region.startsWith(QLatin1String("oss-")) ? region : QStringLiteral("oss-") + region)
               + QLatin1Char('.') + aliyunDomain;
    case StorageProviderPreset::tencentCOS:
        return QStringLiteral("https://cos.") + region + QLatin1Char('.') + tencentDomain;
    default:
        return {};
    }
}

// What the host of a pasted endpoint says.
struct HostMatch
{
    // The host to connect to, with a recognised bucket label taken off.
    QString endpointHost;
    std::optional<QString> bucket;
    std::optional<QString> region;
};

// How one recognised host form turns into a HostMatch. Capture numbers refer to the pattern.
struct HostForm
{
    QString pattern;   // matched against the whole lower-cased host
    int bucketGroup;   // 0: no bucket
    int serviceGroup;  // 0: the endpoint host is the typed host
    int regionGroup;   // 0: fixedRegion
    // Put in front of the captured region, before the pseudo-region test. Aliyun's "cn-hangzhou"
    // is thus reported as "oss-cn-hangzhou".
    QString regionPrefix;
    QString fixedRegion; // used when regionGroup is 0; empty: no region
    // Whether the captured token may be a service label such as "accelerate", in which case no
    // region is reported.
    bool pseudoRegionTest;
    bool awsRegionalBucketHost; // the endpoint host is rebuilt as "s3.<region>.<domain>"
};

// The table is searched from the top and the first matching form wins. Group numbers count the
// parentheses of the whole pattern, including those that tencentService brings along, so adding a
// capturing group means renumbering the entry. The lazy region group of the Aliyun forms leaves
// "-internal" out of the region, while the endpoint host keeps it:
// "oss-cn-hangzhou-internal.aliyuncs.com" has the region "oss-cn-hangzhou".
const QList<HostForm> &hostForms()
{
    // Labels: letters, digits and hyphens (bucket names of the Amazon forms may hold dots).
    static const QString tencentService =
        QStringLiteral("(cos(?:-internal|-accelerate)?\\.([a-z0-9-]+)\\.(?:myqcloud\\.com|tencentcos\\.cn))");
    static const QList<HostForm> forms{
        // 1, 2: Tencent COS, with and without a bucket.
        {QStringLiteral("([a-z0-9-]+)\\.") + tencentService, 1, 2, 3, {}, {}, true, false},
        {tencentService, 0, 0, 2, {}, {}, true, false},
        // 3, 4: Aliyun OSS, optionally through its "s3" label. "s3" alone is that label, never a
        // bucket (Aliyun bucket names have at least three characters).
        {QStringLiteral("(?!s3\\.)([a-z0-9-]+)\\.(?:s3\\.)?(oss-([a-z0-9-]+?)(?:-internal)?\\.aliyuncs\\.com)"), 1, 2, 3,
         QStringLiteral("oss-"), {}, true, false},
        {QStringLiteral("(?:s3\\.)?oss-([a-z0-9-]+?)(?:-internal)?\\.aliyuncs\\.com"), 0, 0, 1, QStringLiteral("oss-"), {},
         true, false},
        // 5, 6: Amazon S3 regional hosts ("s3." or "s3-" + region).
        {QStringLiteral("([a-z0-9.-]+)\\.(s3[.-]([a-z0-9-]+)\\.(amazonaws\\.com(?:\\.cn)?))"), 1, 4, 3, {}, {}, true, true},
        {QStringLiteral("s3[.-]([a-z0-9-]+)\\.amazonaws\\.com(?:\\.cn)?"), 0, 0, 1, {}, {}, true, false},
        // 7, 8: the Amazon S3 global host.
        {QStringLiteral("([a-z0-9.-]+)\\.(s3\\.amazonaws\\.com)"), 1, 2, 0, {}, QStringLiteral("us-east-1"), false, false},
        {QStringLiteral("s3\\.amazonaws\\.com"), 0, 0, 0, {}, QStringLiteral("us-east-1"), false, false},
        // 9, 10: Backblaze B2.
        {QStringLiteral("([a-z0-9-]+)\\.(s3\\.([a-z0-9-]+)\\.backblazeb2\\.com)"), 1, 2, 3, {}, {}, false, false},
        {QStringLiteral("s3\\.([a-z0-9-]+)\\.backblazeb2\\.com"), 0, 0, 1, {}, {}, false, false},
        // 11: a bucket on a Cloudflare R2 account host.
        {QStringLiteral("([a-z0-9-]+)\\.([0-9a-f]{32}(?:\\.(?:eu|fedramp))?\\.r2\\.cloudflarestorage\\.com)"), 1, 2, 0, {},
         QStringLiteral("auto"), false, false},
    };
    return forms;
}

// Compiled once, on first use. Entry i belongs to entry i of hostForms(), and recognizeHost relies
// on this shared index.
const QList<QRegularExpression> &hostPatterns()
{
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> list;
        for (const HostForm &form : hostForms())
            list.append(QRegularExpression(QRegularExpression::anchoredPattern(form.pattern)));
        return list;
    }();
    return patterns;
}

// The part of the typed host at the position of a capture in the lower-cased host. The patterns
// only match ASCII hosts, so both have the same length.
QString typedCapture(const QString &typedHost, const QRegularExpressionMatch &match, int group)
{
    return typedHost.mid(match.capturedStart(group), match.capturedLength(group));
}

// Matches in lower case but cuts bucket and endpoint host from the typed text, so these normally
// keep their letter case, while a captured region comes out in lower case.
HostMatch recognizeHost(const QString &typedHost, const QString &currentBucket)
{
    const QString lowerHost = typedHost.toLower();
    const QList<HostForm> &forms = hostForms();
    const QList<QRegularExpression> &patterns = hostPatterns();
    for (qsizetype i = 0; i < forms.size(); ++i) {
        const HostForm &form = forms.at(i);
        if (!patterns.at(i).isValid())
            continue;
        const QRegularExpressionMatch match = patterns.at(i).match(lowerHost);
        // Capture positions found in the lower-cased host are applied to the typed one, which
        // works only when lower-casing didn't change the length.
        if (!match.hasMatch() || lowerHost.size() != typedHost.size())
            continue;

        HostMatch result;
        result.endpointHost = form.serviceGroup ? typedCapture(typedHost, match, form.serviceGroup) : typedHost;
        if (form.bucketGroup)
            result.bucket = typedCapture(typedHost, match, form.bucketGroup);
        QString region = form.regionGroup ? form.regionPrefix + match.captured(form.regionGroup) : form.fixedRegion;
        const bool pseudo = form.pseudoRegionTest && S3BackendConfig::isPseudoRegionToken(region);
        if (!region.isEmpty() && !pseudo)
            result.region = region;
        if (form.awsRegionalBucketHost) {
            if (pseudo) {
                // An acceleration or dual-stack host: keep it, without the bucket.
                result.endpointHost = typedHost;
                result.endpointHost.remove(*result.bucket + QLatin1Char('.'));
            } else {
                // For this form serviceGroup captures only the domain, so the host is put together
                // again, which also turns the older hyphen spelling into the dotted one.
                // "photos.s3-eu-west-1.amazonaws.com" gives the bucket "photos" and the host
                // "s3.eu-west-1.amazonaws.com".
                result.endpointHost = QStringLiteral("s3.") + region + QLatin1Char('.') + match.captured(form.serviceGroup);
            }
        }
        return result;
    }

    // A bucket the user typed, repeated in front of some other endpoint.
    if (!currentBucket.isEmpty() && lowerHost.startsWith(currentBucket.toLower() + QLatin1Char('.'))) {
        const QString remainder = typedHost.mid(currentBucket.toLower().size() + 1);
        // What remains must still contain a dot, so with the bucket "photos" the host
        // "photos.local" stays whole, while "photos.minio.example.org" becomes
        // "minio.example.org". In front of the bare R2 domain the label is the account, not a
        // bucket, and must stay.
        if (remainder.contains(QLatin1Char('.')) && remainder.compare(r2Domain, Qt::CaseInsensitive) != 0)
            return {remainder, currentBucket, std::nullopt};
    }
    return {typedHost, std::nullopt, std::nullopt};
}

} // namespace

// The parameters hide the members of the same names, hence "this->" in the body. Connections
// outside the range move to its nearer end: 0 becomes 1 and 100 becomes 32.
S3BackendConfig::S3BackendConfig(StorageProviderPreset preset, const QString &endpointURL, const QString &region,
                                 const QString &bucket, const QString &prefix, S3BucketLookupStyle bucketLookup,
                                 int connections)
    : preset(preset)
    , bucketLookup(bucketLookup)
    , connections(std::clamp(connections, 1, 32))
{
    const QString trimmedBucket = trimSlashesAndSpaces(bucket);
    const QString trimmedRegion = region.trimmed();
    // Needs the trimmed bucket, since the parser compares it with the host's first label and the
    // path's first component.
    const S3NormalizedEndpoint normalized = parseAndNormalizeEndpoint(endpointURL, trimmedBucket);

    // A bucket typed into its own field wins over one found in the address; the prefix below
    // follows the same rule.
    this->bucket = !trimmedBucket.isEmpty() ? trimmedBucket : normalized.inferredBucket.value_or(QString());
    if (trimmedRegion.isEmpty() && normalized.inferredRegion)
        this->region = *normalized.inferredRegion;
    else if (isRegionDrivenEndpoint(preset) && normalized.inferredRegion && !normalized.inferredRegion->isEmpty())
        this->region = *normalized.inferredRegion;
    else
        this->region = trimmedRegion;
    const QString trimmedPrefix = trimSlashesAndSpaces(prefix);
    this->prefix = !trimmedPrefix.isEmpty() ? trimmedPrefix : normalized.inferredPrefix.value_or(QString());
    this->endpointURL = normalized.endpointURL;
}

S3NormalizedEndpoint S3BackendConfig::parseAndNormalizeEndpoint(const QString &endpoint, const QString &currentBucket)
{
    S3NormalizedEndpoint result;
    QString text = withoutTrailingSlashes(endpoint.trimmed());
    if (text.isEmpty() || hasControlCharacter(text))
        return result;

    QString scheme = QStringLiteral("https");
    const QString lowerText = text.toLower();
    if (lowerText.startsWith(QLatin1String("https://"))) {
        text.remove(0, 8);
    } else if (lowerText.startsWith(QLatin1String("http://"))) {
        scheme = QStringLiteral("http");
        text.remove(0, 7);
    }

    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    QString authority = slash < 0 ? text : text.left(slash);
    const QString path = slash < 0 ? QString() : text.mid(slash + 1);

    // User info is dropped before the port is looked for, because the colon in
    // "user:password@host" would otherwise be taken for the start of a port.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority = authority.mid(at + 1);

    QString host = authority;
    QString portSuffix;
    // A bracketed IPv6 address has colons of its own, so its port is looked for only after the
    // "]": "[::1]:9000" splits into "[::1]" and ":9000".
    if (authority.contains(QLatin1Char(':')) && !authority.contains(QLatin1Char(']'))) {
        const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
        host = authority.left(colon);
        portSuffix = authority.mid(colon);
    } else if (const qsizetype closing = authority.lastIndexOf(QLatin1Char(']')); closing >= 0) {
        host = authority.left(closing + 1);
        portSuffix = authority.mid(closing + 1);
    }
    if (!portSuffix.isEmpty() && !isPortSuffix(portSuffix))
        return {};

    // The host must come without its port, as the patterns have to match it from end to end.
    const HostMatch match = recognizeHost(host, currentBucket);
    result.inferredBucket = match.bucket;
    result.inferredRegion = match.region;

    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A bucket found in the host takes precedence over the typed one when deciding whether the
    // path repeats the bucket.
    const QString candidate = trimSlashesAndSpaces(match.bucket.value_or(currentBucket));
    if (components.isEmpty()) {
        result.inferredPrefix = std::nullopt;
    } else if (!candidate.isEmpty() && components.first().compare(candidate, Qt::CaseInsensitive) == 0) {
        // The path repeats the known bucket, so only the rest is the prefix: with the bucket
        // "photos", "minio.example.org/photos/raw" gives "raw".
        result.inferredPrefix = joinedOrNone(components.mid(1));
    } else if (match.bucket || !currentBucket.isEmpty()) {
        // The bucket is known and the path doesn't repeat it, so the whole path is the prefix.
        result.inferredPrefix = components.join(QLatin1Char('/'));
    } else {
        // Nothing has named a bucket yet, so the first path component is taken for it and the rest
        // for the prefix.
        result.inferredBucket = components.first();
        result.inferredPrefix = joinedOrNone(components.mid(1));
    }

    result.endpointURL = scheme + QStringLiteral("://") + match.endpointHost + portSuffix;
    return result;
}

S3BackendConfig::R2AccountParseResult S3BackendConfig::extractR2AccountInfo(const QString &text)
{
    R2AccountParseResult result;
    QString input = withoutTrailingSlashes(text.trimmed());
    if (input.isEmpty())
        return result;
    if (input.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        input.remove(0, 8);
    else if (input.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        input.remove(0, 7);

    const qsizetype slash = input.indexOf(QLatin1Char('/'));
    const QString host = slash < 0 ? input : input.left(slash);
    const QString path = slash < 0 ? QString() : input.mid(slash + 1);

    const QString lowerHost = host.toLower();
    const QString domainSuffix = QLatin1Char('.') + r2Domain;
    // Text outside the R2 domain counts as a bare account id; anything after its first slash is
    // ignored. The suffix includes the leading dot, so only true subdomains pass.
    if (!lowerHost.endsWith(domainSuffix)) {
        result.accountSpecifier = host.trimmed();
        return result;
    }

    const QString accountPart = lowerHost.chopped(domainSuffix.size());
    // Requiring 32 hex digits after the first label tells a bucket in front of an account from an
    // account with a jurisdiction: "photos.<id>.eu" splits into "photos" and "<id>.eu", while
    // "<id>.eu" alone doesn't match and stays whole.
    static const QRegularExpression bucketAndAccount(QRegularExpression::anchoredPattern(
        QStringLiteral("([a-z0-9-]+)\\.([0-9a-f]{32}(?:\\.(?:eu|fedramp))?)")));
    const QRegularExpressionMatch match = bucketAndAccount.match(accountPart);
    std::optional<QString> hostBucket;
    if (match.hasMatch()) {
        hostBucket = match.captured(1);
        result.accountSpecifier = match.captured(2);
    } else {
        result.accountSpecifier = accountPart;
    }
    result.inferredBucket = hostBucket;

    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.isEmpty())
        return result;
    if (hostBucket && components.first().compare(*hostBucket, Qt::CaseInsensitive) == 0) {
        result.inferredPrefix = joinedOrNone(components.mid(1));
    } else if (hostBucket) {
        result.inferredPrefix = joinedOrNone(components);
    } else {
        result.inferredBucket = components.first();
        result.inferredPrefix = joinedOrNone(components.mid(1));
    }
    return result;
}

QString S3BackendConfig::synthesizedEndpointURL(StorageProviderPreset preset, const QString &region,
                                                const QString &r2AccountID)
{
    if (preset == StorageProviderPreset::cloudflareR2) {
        // The account field may hold a whole pasted address; only its account part is used here,
        // and a bucket or prefix in it is dropped.
        const QString account = extractR2AccountInfo(r2AccountID).accountSpecifier;
        return account.isEmpty() ? QString() : r2Endpoint(account);
    }
    if (!isRegionDrivenEndpoint(preset))
        return {};
    const QString cleanRegion = region.trimmed().toLower();
    if (cleanRegion.isEmpty())
        return {};
    return regionEndpoint(preset, cleanRegion);
}

// recognizeHost asks this after adding the region prefix, which is why "oss-accelerate" is listed
// beside the plain "accelerate" captured from Tencent and Amazon hosts.
bool S3BackendConfig::isPseudoRegionToken(const QString &token)
{
    const QString lower = token.toLower();
    return lower == QLatin1String("accelerate") || lower == QLatin1String("oss-accelerate")
           || lower == QLatin1String("s3-accelerate") || lower == QLatin1String("dualstack");
}

// The account id is only trimmed, not taken apart as in synthesizedEndpointURL, so callers must
// pass a bare specifier and not a pasted address.
S3BackendConfig S3BackendConfig::cloudflareR2(const QString &accountID, const QString &bucket, const QString &prefix)
{
    return S3BackendConfig(StorageProviderPreset::cloudflareR2, r2Endpoint(accountID.trimmed()), QStringLiteral("auto"), bucket, prefix,
                           S3BucketLookupStyle::automatic, 5);
}

S3BackendConfig S3BackendConfig::backblazeB2(const QString &region, const QString &bucket, const QString &prefix)
{
    return S3BackendConfig(StorageProviderPreset::backblazeB2, regionEndpoint(StorageProviderPreset::backblazeB2, region.trimmed()), region, bucket, prefix, S3BucketLookupStyle::automatic, 5);
}

S3BackendConfig S3BackendConfig::awsS3(const QString &region, const QString &bucket, const QString &prefix)
{
    return S3BackendConfig(StorageProviderPreset::awsS3, regionEndpoint(StorageProviderPreset::awsS3, region.trimmed()), region, bucket, prefix, S3BucketLookupStyle::dns, 5);
}

// The endpoint built here is parsed again by the constructor, whose host match reports the region
// with "oss-" in front, even when "cn-hangzhou" was passed.
S3BackendConfig S3BackendConfig::aliyunOSS(const QString &region, const QString &bucket, const QString &prefix)
{
    return S3BackendConfig(StorageProviderPreset::aliyunOSS, regionEndpoint(StorageProviderPreset::aliyunOSS, region.trimmed()), region, bucket, prefix, S3BucketLookupStyle::dns, 5);
}

S3BackendConfig S3BackendConfig::tencentCOS(const QString &region, const QString &bucket, const QString &prefix)
{
    return S3BackendConfig(StorageProviderPreset::tencentCOS, regionEndpoint(StorageProviderPreset::tencentCOS, region.trimmed()), region, bucket, prefix, S3BucketLookupStyle::dns, 5);
}

// Path lookup keeps the bucket out of the host name, so a server reachable under a single name or
// IP address works.
S3BackendConfig S3BackendConfig::rustFS(const QString &endpointURL, const QString &bucket, const QString &prefix,
                                        const QString &region)
{
    return S3BackendConfig(StorageProviderPreset::rustFS, endpointURL, region, bucket, prefix, S3BucketLookupStyle::path, 5);
}

QString S3BackendConfig::resticURI() const
{
    QString endpoint = withoutTrailingSlashes(endpointURL);
    if (!endpoint.startsWith(QLatin1String("http://")) && !endpoint.startsWith(QLatin1String("https://")))
        endpoint.prepend(QLatin1String("https://"));
    // restic parses this form as a URL: bucket and prefix are escaped so that it decodes them
    // back to the names stored here.
    QString uri = QStringLiteral("s3:") + endpoint + QLatin1Char('/') + ResticURLPath::encode(bucket);
    if (!prefix.isEmpty())
        uri += QLatin1Char('/') + ResticURLPath::encode(prefix);
    return uri;
}

QStringList S3BackendConfig::extendedOptions() const
{
    QStringList options{QStringLiteral("s3.bucket-lookup=") + rawValue(bucketLookup),
                        QStringLiteral("s3.connections=") + QString::number(connections)};
    // An empty region must leave the option out altogether; askingWhetherBucketExists clears the
    // region for this effect.
    if (!region.isEmpty())
        options.append(QStringLiteral("s3.region=") + region);
    return options;
}

std::optional<S3BackendConfig> S3BackendConfig::askingWhetherBucketExists() const
{
    // Without a scheme QUrl would not recognise the host, so one is added for parsing only.
    const QUrl endpoint(endpointURL.contains(QLatin1String("://")) ? endpointURL : QStringLiteral("https://") + endpointURL);
    const QString host = endpoint.host().toLower();
    // Every Amazon host but the global ones names a region ("s3.eu-central-1.amazonaws.com",
    // "s3-us-west-2.amazonaws.com", "s3.dualstack.us-east-2.amazonaws.com"); China's hosts have no
    // global one.
    const bool hostNamesRegion = host.endsWith(QLatin1String(".amazonaws.com")) && host != QLatin1String("s3.amazonaws.com")
        && host != QLatin1String("s3-external-1.amazonaws.com");
    if (region.isEmpty() && !hostNamesRegion)
        return std::nullopt;
    S3BackendConfig asking = *this;
    asking.region.clear();
    if (hostNamesRegion)
        asking.endpointURL = endpoint.scheme() + QStringLiteral("://s3.amazonaws.com");
    return asking;
}

QJsonObject S3BackendConfig::toJson() const
{
    return QJsonObject{
        {kPreset, rawValue(preset)},
        {kEndpointURL, endpointURL},
        {kRegion, region},
        {kBucket, bucket},
        {kPrefix, prefix},
        {kBucketLookup, rawValue(bucketLookup)},
        {kConnections, connections},
    };
}

S3BackendConfig S3BackendConfig::fromJson(const QJsonValue &value)
{
    const BackendJsonReader reader(value);
    // Starts from the default constructor and assigns the fields directly, since the normalising
    // one would alter stored values; a stored connections value of 100 stays 100.
    S3BackendConfig config;
    config.preset = BackendJsonReader::enumeration(kPreset, reader.requiredString(kPreset), storageProviderPresetFromRaw,
                                                   "StorageProviderPreset");
    config.endpointURL = reader.requiredString(kEndpointURL);
    config.region = reader.requiredString(kRegion);
    config.bucket = reader.requiredString(kBucket);
    config.prefix = reader.requiredString(kPrefix);
    config.bucketLookup = BackendJsonReader::enumeration(kBucketLookup, reader.requiredString(kBucketLookup),
                                                         s3BucketLookupStyleFromRaw, "S3BucketLookupStyle");
    config.connections = reader.requiredInt(kConnections);
    return config;
}

// Covers the same seven fields as the defaulted operator==. A field added to the struct should be
// added here too, or configurations differing only in it will share a hash.
size_t qHash(const S3BackendConfig &config, size_t seed)
{
    return qHashMulti(seed, static_cast<int>(config.preset), config.endpointURL, config.region, config.bucket,
                      config.prefix, static_cast<int>(config.bucketLookup), config.connections);
}

} // namespace halvet
