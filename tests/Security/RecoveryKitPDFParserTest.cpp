/*
 * Checks the recovery-kit reader against two kinds of input: kits drawn by the real generator,
 * which carry a QR code, and bare text pages drawn here, which leave the reader nothing but
 * extracted text. Most tests send a whole PDF through Parser::parse and compare the resulting kit;
 * the steps for joining key lines, rebuilding a backend, choosing a preset and reading the QR code
 * are also called directly. The tests share helpers but no state, so each one builds its own key,
 * page or address. Table-driven loops report the failing row, and a failed EXPECT lets the
 * remaining rows run.
 */
#include "Security/MasterKeyGenerator.h"
#include "Security/RecoveryKitError.h"
#include "Security/RecoveryKitPDFGenerator.h"
#include "Security/RecoveryKitPDFParser.h"
#include "Storage/RepositoryBackend.h"
#include "Support/RecoveryKitSample.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

namespace halvet {
namespace {

using Parser = RecoveryKitPDFParser;

// Builds the payload for one backend, adding the S3 details that a restic address has no room for.
// For a local or SFTP backend s3Config() is null and those fields stay as the sample helper left
// them.
RecoveryKitPayload payloadFor(const RepositoryBackend &backend, const QString &name, const QString &key)
{
    RecoveryKitPayload payload = test::recoveryKitPayload(name, backend, key);
    if (const S3BackendConfig *s3 = backend.s3Config()) {
        // Region and bucket lookup must travel beside the address. From an address alone, a custom
        // S3 backend comes back as us-east-1 with automatic lookup, so the "home-lab" case with
        // dns lookup would not compare equal.
        payload.s3Region = s3->region;
        payload.s3BucketLookup = s3->bucketLookup;
        payload.s3AccessKeyIDHint = QStringLiteral("AKIAEXAMPLE0000");
    }
    return payload;
}

// A page with the given lines of text and nothing else (no QR code), one line per baseline.
QByteArray textOnlyPDF(const QStringList &lines)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Letter paper, no margins and 72 dots per inch make one painter unit equal one point,
    // measured from the corner of the sheet. The text positions below rely on that.
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSizeF(8);
    painter.setFont(font);
    // Baselines start at 40 and step by 11 on a page 792 points high, so the 69th line sits at 40
    // + 68 * 11 = 788. No second page is ever started: a longer list would run off the sheet and
    // its tail would be lost to the reader.
    double y = 40;
    for (const QString &line : lines) {
        painter.drawText(QPointF(40, y), line);
        y += 11;
    }
    // Ending the painter makes the writer finish the document in the buffer. Returning the bytes
    // before this would hand over an incomplete PDF. An empty list still gives a valid page, just
    // one without text.
    painter.end();
    return bytes;
}

// Turns the outcome of a parse into a string, so that a table can compare failures as text. Only
// RecoveryKitError is caught; another exception type escapes and fails the test.
QString parseFailure(const QByteArray &pdf)
{
    try {
        Parser::parse(pdf);
        // A kit that parses when it should not yields this marker. It lacks the prefix that the
        // failure messages share, so it fails both the exact and the prefix comparison.
        return QStringLiteral("<parsed>");
    } catch (const RecoveryKitError &error) {
        return error.description();
    }
}

// Generates a kit per backend and reads it back, expecting the same key, names, address and
// backend. One key serves all the cases, so a difference between them comes from the backend or
// the name.
TEST(RecoveryKitPDFParserTest, KitsOfEveryBackendReadBackIntoTheSameConnection)
{
    const QString key = MasterKeyGenerator::generateRecoveryKey(13);
    struct Case
    {
        const char *name;
        RepositoryBackend backend;
        QString repositoryName;
    };
    const Case cases[] = {
        {"local folder", RepositoryBackend::local(QStringLiteral("/media/alice/Studio/restic")), QStringLiteral("Studio")},
        {"S3 with region and path lookup",
         RepositoryBackend::s3(S3BackendConfig(StorageProviderPreset::awsS3, QStringLiteral("https://s3.eu-west-1.amazonaws.com"),
                                               QStringLiteral("eu-west-1"), QStringLiteral("halvet-offsite"),
                                               QStringLiteral("photos/2024"), S3BucketLookupStyle::path, 5)),
         QStringLiteral("Offsite Photos")},
        {"S3 on a custom endpoint with dns lookup",
         RepositoryBackend::s3(S3BackendConfig(StorageProviderPreset::customS3, QStringLiteral("http://10.1.2.3:9000"),
                                               QStringLiteral("home-lab"), QStringLiteral("restic"), QString(),
                                               S3BucketLookupStyle::dns, 5)),
         QStringLiteral("Lab")},
        {"SFTP with port and IPv6 host",
         RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("[fd00::12]"), 2222, QStringLiteral("backup@corp"),
                                                   QStringLiteral("/srv/restic/alice"))),
         QStringLiteral("NAS")},
        // Folders that the address holds escaped.
        {"SFTP folder with URL syntax",
         RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("nas"), 22, QStringLiteral("bob"),
                                                   QStringLiteral("/srv/%2e%2e/Fotos #1?v 100% ü!"))),
         QStringLiteral("Fotos")},
        {"S3 prefix with URL syntax",
         RepositoryBackend::s3(S3BackendConfig(StorageProviderPreset::customS3, QStringLiteral("http://10.1.2.3:9000"),
                                               QStringLiteral("home-lab"), QStringLiteral("restic"),
                                               QStringLiteral("%2e%2e/Fotos #1?v 100% ü!"), S3BucketLookupStyle::path, 5)),
         QStringLiteral("Fotos")},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const RecoveryKitPayload payload = payloadFor(testCase.backend, testCase.repositoryName, key);
        const ParsedRecoveryKit kit = Parser::parse(RecoveryKitPDFGenerator::generatePDFData(payload));
        EXPECT_EQ(kit.masterKey, key);
        EXPECT_EQ(kit.repositoryName, testCase.repositoryName);
        // The address is compared in its escaped form, as text. The backend comparison further
        // down then checks that unescaping it gives the original folder.
        EXPECT_EQ(kit.resticRepositoryURI, testCase.backend.resticURI());
        EXPECT_EQ(kit.providerName, payload.providerName);
        EXPECT_EQ(kit.keyFingerprint, MasterKeyGenerator::keyFingerprint(key));
        EXPECT_EQ(kit.repositoryID, std::nullopt);
        EXPECT_EQ(kit.s3AccessKeyIDHint, payload.s3AccessKeyIDHint);
        // An assertion, because the next line dereferences the optional. A failure here ends the
        // test and leaves the later cases unrun.
        ASSERT_TRUE(kit.backend.has_value());
        // Compares the complete backend, so a lost port, region, lookup style or prefix shows up
        // even when the address text is right.
        EXPECT_EQ(*kit.backend, testCase.backend);
    }
}

// Without a QR code the reader depends on the labels: it finds the key by the line that introduces
// it, joins the lines that follow and checks the result against the printed fingerprint.
TEST(RecoveryKitPDFParserTest, WithoutAQRCodeTheKeyIsRebuiltFromItsPrintedLines)
{
    const QString key = MasterKeyGenerator::generateRecoveryKey(13);
    // Uses the generator's own wrapping, so the pieces break where they would in a printed kit.
    const QStringList keyLines = RecoveryKitPDFGenerator::wrapKeyForBox(key, 32);
    // The heading of section 3 closes the key. Were it read as one more key line, the joined text
    // would no longer equal the key.
    const QStringList page = QStringList{
        QStringLiteral("Repository Name: Archive"),
        QStringLiteral("Restic URI: /media/alice/Archive"),
        QStringLiteral("Repository ID: (Verify via `restic snapshots`)"),
        QStringLiteral("Key Fingerprint: SHA256:") + MasterKeyGenerator::keyFingerprint(key),
        QStringLiteral("2. MASTER ENCRYPTION KEY"),
        QStringLiteral("Master Key (exact string used by restic / scrypt):"),
    } + keyLines + QStringList{QStringLiteral("3. EMERGENCY RESTORE WITH STANDARD UPSTREAM RESTIC (ANY OS)")};
    const ParsedRecoveryKit kit = Parser::parse(textOnlyPDF(page));
    EXPECT_EQ(kit.masterKey, key);
    // The page does have a "Repository ID:" line, but it holds only the hint to look the ID up.
    // That text must come back as no ID, not as an ID.
    EXPECT_EQ(kit.repositoryID, std::nullopt);
    EXPECT_EQ(kit.repositoryName, QStringLiteral("Archive"));
    // The page names no storage provider, so the leading slash of the address alone has to make
    // this a local folder.
    EXPECT_EQ(kit.backend, RepositoryBackend::local(QStringLiteral("/media/alice/Archive")));
}

// A printed page does not show whether a line break replaced a blank or cut a word. The
// fingerprint decides between the possible joins, first on bare pieces and then through a full
// parse.
TEST(RecoveryKitPDFParserTest, AWrappedPassphraseIsJoinedTheWayItsFingerprintSays)
{
    // Printed over three lines; the second break fell on a blank, the first inside a word.
    const QString passphrase = QStringLiteral("correcthorse battery staple");
    // Three pieces have two breaks, each joined with or without a blank, which gives four
    // candidates. Joining with no blanks gives "correcthorsebattery staple" and joining with
    // blanks at both breaks gives "correct horse battery staple"; both are wrong. Only the mix of
    // nothing and then a blank gives the passphrase, so the two plain joins would not be enough
    // here.
    const QStringList parts{QStringLiteral("correct"), QStringLiteral("horse"), QStringLiteral("battery staple")};
    const QString fingerprint = MasterKeyGenerator::keyFingerprint(passphrase);
    EXPECT_EQ(Parser::recoverWrappedKeyMatchingFingerprint(parts, fingerprint), passphrase);
    // When no join has the printed fingerprint, the answer is nothing at all, not the likeliest
    // guess.
    EXPECT_EQ(Parser::recoverWrappedKeyMatchingFingerprint(parts, QStringLiteral("0000000000000000")), std::nullopt);
    EXPECT_EQ(Parser::recoverWrappedKeyMatchingFingerprint({}, fingerprint), std::nullopt);
    // Eleven pieces: only the two plain joins are tried.
    QStringList eleven;
    for (int index = 0; index < 11; ++index)
        eleven << QStringLiteral("p%1").arg(index);
    QString withOneBlank = eleven.join(QString());
    // Position 2 is right after "p0", so the text becomes "p0 p1p2" and so on up to "p10", with a
    // blank at the first of ten breaks. That is a possible join, but neither of the two plain
    // ones. Trying the mixes would mean 2^10 = 1024 candidates, and the count doubles with each
    // further piece.
    withOneBlank.insert(2, QLatin1Char(' '));
    EXPECT_EQ(Parser::recoverWrappedKeyMatchingFingerprint(eleven, MasterKeyGenerator::keyFingerprint(withOneBlank)), std::nullopt);

    // The same three pieces on a page. The "No vendor lock-in" line ends the key here, in place of
    // the section 3 heading used in the test above.
    const QStringList page = {
        QStringLiteral("Restic URI: /srv/restic"),
        QStringLiteral("Key Fingerprint: SHA256:") + fingerprint,
        QStringLiteral("Master Key (exact string used by restic / scrypt):"),
        QStringLiteral("correct"), QStringLiteral("horse"), QStringLiteral("battery staple"),
        QStringLiteral("No vendor lock-in: install stock open-source `restic`"),
    };
    EXPECT_EQ(Parser::parse(textOnlyPDF(page)).masterKey, passphrase);
}

// Each kit lacks or spoils one thing, and the message must name that thing. Two cases use the
// generator because their key has white space at an end, which only the QR code keeps exactly; the
// rest are text pages or no PDF at all.
TEST(RecoveryKitPDFParserTest, BrokenKitsFailWithTheirReason)
{
    const QString key = QStringLiteral("HALV-AAAA-BBBB");
    const QString otherFingerprint = MasterKeyGenerator::keyFingerprint(QStringLiteral("other"));
    struct Case
    {
        const char *name;
        QByteArray pdf;
        // The text expected after the common prefix. Empty means that only the prefix is checked
        // and the reason itself is left open.
        QString message;
    };
    // A missing fingerprint is no failure in itself: the "no address" row has none and is still
    // expected to fail on its address. In the mismatch row the fingerprint computed from the key
    // comes first and the printed one second.
    const Case cases[] = {
        {"no PDF", QByteArray("not a pdf"), QStringLiteral("Unable to extract text from PDF.")},
        {"no text", textOnlyPDF({}), QStringLiteral("Unable to extract text from PDF.")},
        {"no key", textOnlyPDF({QStringLiteral("Restic URI: /srv/restic")}), QStringLiteral("Master Encryption Key not found in PDF.")},
        {"fingerprint mismatch",
         textOnlyPDF({QStringLiteral("Restic URI: /srv/restic"), QStringLiteral("Key Fingerprint: SHA256:") + otherFingerprint,
                      QStringLiteral("Master Key (exact string used by restic / scrypt):"), key}),
         QStringLiteral("Extracted Master Key fingerprint mismatch (%1 != %2).")
             .arg(MasterKeyGenerator::keyFingerprint(key), otherFingerprint)},
        {"no address", textOnlyPDF({QStringLiteral("Master Key (exact string used by restic / scrypt):"), key}),
         QStringLiteral("Restic URI not found in PDF.")},
        // The QR code carries the key exactly; restic would trim it.
        {"key with a leading blank",
         RecoveryKitPDFGenerator::generatePDFData(
             payloadFor(RepositoryBackend::local(QStringLiteral("/srv/restic")), QStringLiteral("Kit"), QStringLiteral(" correct horse"))),
         QStringLiteral("Master Encryption Key in PDF begins or ends with white space, which restic does not use.")},
        {"key with a trailing no-break space",
         RecoveryKitPDFGenerator::generatePDFData(payloadFor(RepositoryBackend::local(QStringLiteral("/srv/restic")),
                                                             QStringLiteral("Kit"), QStringLiteral("correct horse\u00A0"))),
         QStringLiteral("Master Encryption Key in PDF begins or ends with white space, which restic does not use.")},
        {"another restic backend",
         textOnlyPDF({QStringLiteral("Restic URI: rest:https://backup.example.com/alice"),
                      QStringLiteral("Master Key (exact string used by restic / scrypt):"), key}),
         QStringLiteral("Unsupported repository address in PDF.")},
        {"SFTP host that would be an ssh option",
         textOnlyPDF({QStringLiteral("Restic URI: sftp://u@-oProxyCommand=touch%20x:22/srv"),
                      QStringLiteral("Master Key (exact string used by restic / scrypt):"), key}),
         QString()},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QString failure = parseFailure(testCase.pdf);
        if (testCase.message.isEmpty())
            EXPECT_TRUE(failure.startsWith(QStringLiteral("Failed to parse Recovery Kit PDF: "))) << failure.toStdString();
        else
            EXPECT_EQ(failure.toStdString(), (QStringLiteral("Failed to parse Recovery Kit PDF: ") + testCase.message).toStdString());
    }
    // The QString overload takes a file path, where the QByteArray one takes the document itself.
    // A file that cannot be read must raise the same error type as a broken kit.
    EXPECT_THROW(Parser::parse(QStringLiteral("/nonexistent/kit.pdf")), RecoveryKitError);
}

// Three fields run over two lines and are joined by different rules: a name gets a blank at the
// break, an address and a key get nothing.
TEST(RecoveryKitPDFParserTest, WrappedNamesAndAddressesAreCollected)
{
    // The next label ends a field: "Storage Provider:" closes the name and "Crypto Suite:" closes
    // the address, while the key runs to the end of the page. There is no fingerprint, so nothing
    // can steer the key's join and its pieces are simply put together.
    const QStringList page = {
        QStringLiteral("Repository Name: Family photos and"),
        QStringLiteral("videos"),
        QStringLiteral("Storage Provider: NAS / SFTP"),
        QStringLiteral("Restic URI: sftp://alice@nas.local:22//volume1/"),
        QStringLiteral("backups/restic"),
        QStringLiteral("Crypto Suite: AES-256-CTR"),
        QStringLiteral("Master Key (exact string used by restic / scrypt):"),
        QStringLiteral("HALV-AAAA-"),
        QStringLiteral("BBBB"),
    };
    const ParsedRecoveryKit kit = Parser::parse(textOnlyPDF(page));
    EXPECT_EQ(kit.repositoryName, QStringLiteral("Family photos and videos"));
    EXPECT_EQ(kit.resticRepositoryURI, QStringLiteral("sftp://alice@nas.local:22//volume1/backups/restic"));
    EXPECT_EQ(kit.masterKey, QStringLiteral("HALV-AAAA-BBBB"));
    // Of the two slashes after the port, the first separates the path from the host and the second
    // belongs to the path, which makes the folder absolute.
    EXPECT_EQ(kit.backend, RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("nas.local"), 22, QStringLiteral("alice"),
                                                                     QStringLiteral("/volume1/backups/restic"))));
}

// Covers three outcomes of reading an address: a backend, no backend for an address of a known
// kind that lacks a part, and an exception for an address that must not be used.
TEST(RecoveryKitPDFParserTest, BackendsFromAddresses)
{
    struct Case
    {
        const char *name;
        QString provider;
        QString address;
        // Empty when the address is of a known kind but lacks a user, path, bucket or endpoint.
        // That is a plain empty result, not an exception.
        std::optional<RepositoryBackend> backend;
    };
    // Escapes are undone exactly once, and only after the address has been split. So "%231%3Fx"
    // becomes "#1?x" without starting a fragment or query, and "%252e%252e" becomes the literal
    // name "%2e%2e"; a second pass would turn it into ".." and lead to another folder. A malformed
    // escape such as "%zz" stays as it is, and a missing or non-numeric port becomes 22.
    const Case cases[] = {
        {"escaped user, IPv6, port, absolute path", QString(), QStringLiteral("sftp://a%40b@[fe80::1]:2222//srv/r"),
         RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("fe80::1"), 2222, QStringLiteral("a@b"), QStringLiteral("/srv/r")))},
        {"no port", QString(), QStringLiteral("sftp://a%40b@[fe80::1]//srv/r"),
         RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("fe80::1"), 22, QStringLiteral("a@b"), QStringLiteral("/srv/r")))},
        {"relative path, bad escape kept", QString(), QStringLiteral("sftp://me%zz@host:x/repo"),
         RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("host"), 22, QStringLiteral("me%zz"), QStringLiteral("repo")))},
        {"escaped folder", QString(), QStringLiteral("sftp://u@h:22//srv/repo%231%3Fx/%252e%252e"),
         RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("h"), 22, QStringLiteral("u"), QStringLiteral("/srv/repo#1?x/%2e%2e")))},
        // A kit written before folders were escaped: restic ignores a fragment and a query.
        {"unescaped fragment", QString(), QStringLiteral("sftp://u@h:22//srv/repo#1"),
         RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("h"), 22, QStringLiteral("u"), QStringLiteral("/srv/repo")))},
        {"unescaped query", QString(), QStringLiteral("sftp://u@h:22//srv/a?b/c"),
         RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("h"), 22, QStringLiteral("u"), QStringLiteral("/srv/a")))},
        {"IPv6 with a zone", QString(), QStringLiteral("sftp://u@[fe80::1%25eth0]:22//srv/r"),
         RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("fe80::1%eth0"), 22, QStringLiteral("u"), QStringLiteral("/srv/r")))},
        {"at signs in the folder, number sign in the user", QString(), QStringLiteral("sftp://a%23b@h:22//srv/x@y/z@w"),
         RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("h"), 22, QStringLiteral("a#b"), QStringLiteral("/srv/x@y/z@w")))},
        {"no user", QString(), QStringLiteral("sftp://host:22//srv"), std::nullopt},
        {"no path", QString(), QStringLiteral("sftp://u@host:22"), std::nullopt},
        {"R2 by name", QStringLiteral("Cloudflare R2"), QStringLiteral("s3:https://0123456789abcdef0123456789abcdef.r2.cloudflarestorage.com/kits/a"),
         RepositoryBackend::s3(S3BackendConfig(StorageProviderPreset::cloudflareR2,
                                               QStringLiteral("https://0123456789abcdef0123456789abcdef.r2.cloudflarestorage.com"),
                                               QStringLiteral("auto"), QStringLiteral("kits"), QStringLiteral("a"),
                                               S3BucketLookupStyle::automatic, 5))},
        {"custom S3 defaults", QString(), QStringLiteral("s3:minio.lan:9000/bucket"),
         RepositoryBackend::s3(S3BackendConfig(StorageProviderPreset::customS3, QStringLiteral("https://minio.lan:9000"),
                                               QStringLiteral("us-east-1"), QStringLiteral("bucket"), QString(),
                                               S3BucketLookupStyle::automatic, 5))},
        {"S3 with escaped prefix", QString(), QStringLiteral("s3:https://minio.lan:9000/bucket/p/repo%231/%252e%252e"),
         RepositoryBackend::s3(S3BackendConfig(StorageProviderPreset::customS3, QStringLiteral("https://minio.lan:9000"),
                                               QStringLiteral("us-east-1"), QStringLiteral("bucket"),
                                               QStringLiteral("p/repo#1/%2e%2e"), S3BucketLookupStyle::automatic, 5))},
        {"S3 with unescaped fragment", QString(), QStringLiteral("s3:https://minio.lan:9000/bucket/p/repo#1"),
         RepositoryBackend::s3(S3BackendConfig(StorageProviderPreset::customS3, QStringLiteral("https://minio.lan:9000"),
                                               QStringLiteral("us-east-1"), QStringLiteral("bucket"), QStringLiteral("p/repo"),
                                               S3BucketLookupStyle::automatic, 5))},
        {"S3 without bucket", QString(), QStringLiteral("s3:https://minio.lan:9000"), std::nullopt},
        {"S3 without endpoint", QString(), QStringLiteral("s3:"), std::nullopt},
        {"home path", QString(), QStringLiteral("~/restic"), RepositoryBackend::local(QStringLiteral("~/restic"))},
        {"relative path", QString(), QStringLiteral("restic-repo"), RepositoryBackend::local(QStringLiteral("restic-repo"))},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The last two arguments are the region and lookup style a kit may carry. Leaving them out
        // brings up the defaults seen in the table: "auto" for R2, "us-east-1" for custom S3, and
        // automatic lookup for both.
        EXPECT_EQ(Parser::reconstructBackend(testCase.provider, testCase.address, std::nullopt, std::nullopt), testCase.backend);
    }

    // These must be refused and not fall through to the local case, where plain text such as
    // "restic-repo" is accepted as a folder: "b2:bucket:path" would otherwise become a directory
    // name. The form without slashes and the upper-case scheme are refused as well.
    for (const QString &foreign : {QStringLiteral("rest:http://host:8000/"), QStringLiteral("b2:bucket:path"),
                                   QStringLiteral("sftp:user@host:/srv/restic"), QStringLiteral("SFTP://u@h:22/x")}) {
        EXPECT_THROW(Parser::reconstructBackend(QString(), foreign, std::nullopt, std::nullopt), RecoveryKitError)
            << foreign.toStdString();
    }
    // A host or user that starts with a hyphen could be taken by ssh as an option. "h%2Fx" and
    // "h%40evil" look harmless until unescaped, so the check has to see the decoded host. Ports 0
    // and 65536 lie just outside the valid range of 1 to 65535 and are errors, unlike the
    // unreadable port "x" above, which falls back to 22.
    for (const QString &unsafe : {QStringLiteral("sftp://u@-oProxyCommand=x:22/srv"), QStringLiteral("sftp://-l@host:22/srv"),
                                  QStringLiteral("sftp://a%20b@host:22/srv"), QStringLiteral("sftp://u@h%2Fx:22//srv"),
                                  QStringLiteral("sftp://u@h%40evil:22//srv"), QStringLiteral("sftp://u@h:0//srv"),
                                  QStringLiteral("sftp://u@h:65536//srv")}) {
        EXPECT_THROW(Parser::reconstructBackend(QString(), unsafe, std::nullopt, std::nullopt), RecoveryKitError)
            << unsafe.toStdString();
    }
}

// Shows which of the two hints wins when the printed provider name and the address are both given,
// disagree, or say nothing.
TEST(RecoveryKitPDFParserTest, PresetsFromProviderNameAndAddress)
{
    using P = StorageProviderPreset;
    struct Case
    {
        QString name;
        QString address;
        P preset;
    };
    const Case cases[] = {
        {QStringLiteral("Cloudflare R2"), QStringLiteral("sftp://u@h/p"), P::sftp},
        {QStringLiteral("Amazon S3"), QStringLiteral("/Volumes/x"), P::local},
        {QString(), QStringLiteral("s3:https://x.r2.cloudflarestorage.com/b"), P::cloudflareR2},
        {QStringLiteral("阿里云 OSS"), QStringLiteral("s3:https://e/b"), P::aliyunOSS},
        {QString(), QStringLiteral("s3:https://cos.ap-guangzhou.myqcloud.com/b"), P::tencentCOS},
        {QStringLiteral("腾讯云"), QStringLiteral("s3:https://e/b"), P::tencentCOS},
        {QString(), QStringLiteral("s3:https://s3.amazonaws.com/b"), P::awsS3},
        {QStringLiteral("Backblaze B2"), QStringLiteral("s3:https://e/b"), P::backblazeB2},
        {QStringLiteral("RustFS / Custom S3"), QStringLiteral("s3:https://e/b"), P::rustFS},
        {QStringLiteral("Custom S3-Compatible"), QStringLiteral("s3:https://e/b"), P::customS3},
        {QStringLiteral("My NAS"), QStringLiteral("relative"), P::sftp},
        {QString(), QStringLiteral("relative"), P::local},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(Parser::preset(testCase.name, testCase.address), testCase.preset)
            << testCase.name.toStdString() << " " << testCase.address.toStdString();
}

// Goes through generator and reader together, so it fixes only the outcome: an empty name comes
// back as the backend's display name. It does not tell which side fills it in.
TEST(RecoveryKitPDFParserTest, AnEmptyNameTakesTheBackendsDisplayName)
{
    const QString key = MasterKeyGenerator::generateRecoveryKey(13);
    const RepositoryBackend backend = RepositoryBackend::sftp(
        SFTPBackendConfig(QStringLiteral("nas"), 22, QStringLiteral("u"), QStringLiteral("/r")));
    const ParsedRecoveryKit kit = Parser::parse(RecoveryKitPDFGenerator::generatePDFData(payloadFor(backend, QString(), key)));
    EXPECT_EQ(kit.repositoryName, QStringLiteral("NAS / SFTP"));
}

TEST(RecoveryKitPDFParserTest, RenderingAForgedHugePageStaysBounded)
{
    // The largest page PDF allows (200 inches square) would be 3.3 billion pixels at four
    // pixels per point.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the drawing before the bytes are read. The painter is declared
        // after the writer and so is destroyed first, which completes the PDF while writer and
        // buffer still exist.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QSizeF(14400, 14400), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        QPainter painter(&writer);
        const std::optional<QImage> code = RecoveryKitPDFGenerator::makeResilientQRCodeImage({QStringLiteral("HALV-BIG-PAGE")});
        ASSERT_TRUE(code.has_value());
        painter.fillRect(QRectF(0, 0, 14400, 14400), Qt::white);
        // The code is 8000 points wide, more than half the page, so it survives strong
        // downscaling: at a quarter of a pixel per point it still measures 2000 pixels across.
        painter.drawImage(QRectF(2000, 2000, 8000, 8000), *code);
    }
    QElapsedTimer timer;
    timer.start();
    // Calls the QR step directly, because a full parse could also draw on the page text. A fixed
    // four pixels per point would need an image 57600 pixels on each side, so success depends on
    // the scale following the page size.
    const std::optional<QRPayloadJSON> payload = Parser::extractQRPayload(bytes);
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(payload->key, QStringLiteral("HALV-BIG-PAGE"));
    // The code holds a bare key and no address, so the payload comes back with the key alone.
    EXPECT_EQ(payload->uri, std::nullopt);
}

} // namespace
} // namespace halvet
