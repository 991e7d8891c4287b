/*
 * Checks the printable recovery kit from its text helpers up to the finished file. The wrapping
 * and command helpers are called directly with small inputs, while whole documents are read back
 * with pdftotext or with the project's own parser, so what counts is what a reader can get out of
 * the page. Commands are also run in a real shell, because a wrapped line must still give the
 * original value when pasted. Most tests start from one fixed payload and change the fields they
 * are about.
 */
#include "Security/MasterKeyGenerator.h"
#include "Security/RecoveryKitError.h"
#include "Security/RecoveryKitPDFGenerator.h"
#include "Security/RecoveryKitPDFParser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace halvet {
namespace {

using Generator = RecoveryKitPDFGenerator;

// The baseline is a local repository without S3 settings or a repository ID. Its time is fixed and
// in UTC, so the printed date does not depend on the clock or time zone of the machine.
RecoveryKitPayload localPayload()
{
    RecoveryKitPayload payload;
    payload.repositoryName = QStringLiteral("Studio Drive");
    payload.providerName = QStringLiteral("External Drive / Local Folder");
    payload.resticRepositoryURI = QStringLiteral("/media/alice/Studio/restic");
    payload.masterKey = QStringLiteral("HALV-0123-4567-89AB-CDEF-GHJK-MNPQ-RSTV-WXYZ-0000-1111-2222-3333-4444");
    payload.resticVersion = QStringLiteral("0.18.0");
    payload.generatedAt = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC);
    return payload;
}

// The text of a PDF as poppler's pdftotext reads it, in content order.
QString pdfText(const QByteArray &pdf, int page = 0)
{
    QProcess tool;
    // Raw mode keeps the order in which the text was drawn, and the order check on the page relies
    // on that.
    QStringList arguments{QStringLiteral("-raw")};
    // Page numbers start at 1, so 0 stands for the whole document; otherwise first and last page
    // are set to the same number.
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    tool.start(QStringLiteral("pdftotext"), arguments << QStringLiteral("-") << QStringLiteral("-"));
    tool.write(pdf);
    // Closing the input tells pdftotext that the document is complete; without that it would keep
    // waiting for more. If the tool cannot run, the result is an empty string.
    tool.closeWriteChannel();
    tool.waitForFinished(20000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

TEST(RecoveryKitPDFGeneratorTest, MetadataValuesWrapAfterSlashesAndHyphens)
{
    struct Case
    {
        QString text;
        int limit;
        QStringList pieces;
    };
    // A piece ends after the last separator that fits, or at the limit if there is none.
    // "a-b-cdefgh" with limit 5 looks at "a-b-c", cuts after the second hyphen, then splits the
    // rest hard into "cdefg" and "h". Empty text gives one empty piece, and a text of exactly
    // twice the limit leaves no empty piece at the end.
    const Case cases[] = {
        {QString(), 72, {QString()}},
        {QStringLiteral("abcdef"), 6, {QStringLiteral("abcdef")}},
        {QStringLiteral("ab/cdefgh"), 4, {QStringLiteral("ab/"), QStringLiteral("cdef"), QStringLiteral("gh")}},
        {QStringLiteral("/abcdef"), 4, {QStringLiteral("/abc"), QStringLiteral("def")}}, // a separator at the very start does not count
        {QStringLiteral("a-b-cdefgh"), 5, {QStringLiteral("a-b-"), QStringLiteral("cdefg"), QStringLiteral("h")}},
        {QStringLiteral("abcdefgh"), 4, {QStringLiteral("abcd"), QStringLiteral("efgh")}},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(Generator::wrapMonospaceToken(testCase.text, testCase.limit), testCase.pieces) << testCase.text.toStdString();
}

TEST(RecoveryKitPDFGeneratorTest, KeysBreakAfterHyphensAndWideCharactersCountTwice)
{
    const QString key = MasterKeyGenerator::generateRecoveryKey(13);
    const QStringList lines = Generator::wrapKeyForBox(key, 32);
    // Each group takes 5 columns with its hyphen, so six of them (30) fit into 32 and a seventh
    // does not. The 69 characters split into 30, 30 and 9.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 30);
    EXPECT_EQ(lines[1].size(), 30);
    EXPECT_EQ(lines[2].size(), 9);
    // The breaks add and drop nothing, so the key can be typed in again from the page.
    EXPECT_EQ(lines.join(QString()), key);

    EXPECT_EQ(Generator::wrapKeyForBox(QString(), 32), QStringList{QString()});
    // Without a hyphen to break at, the text is cut hard at the limit.
    EXPECT_EQ(Generator::wrapKeyForBox(QStringLiteral("abcdefgh"), 3),
              (QStringList{QStringLiteral("abc"), QStringLiteral("def"), QStringLiteral("gh")}));
    // Four ideographs fill eight columns.
    EXPECT_EQ(Generator::wrapKeyForBox(QStringLiteral("密码密码密码"), 8),
              (QStringList{QStringLiteral("密码密码"), QStringLiteral("密码")}));
    EXPECT_EQ(Generator::displayWidth(QStringLiteral("a密")), 3);

    // The longer the key, the lower the first two numbers (11.2 down to 6.4) and the higher the
    // third (32 up to 56). The third is the number of columns per line, the 32 used for wrapping
    // above. The 150 ideographs take up 300 columns.
    EXPECT_EQ(Generator::keyTypesetting(key), (Generator::KeyTypesetting{11.2, 16.5, 32}));
    EXPECT_EQ(Generator::keyTypesetting(QString(121, QLatin1Char('k'))), (Generator::KeyTypesetting{9.2, 13.5, 39}));
    EXPECT_EQ(Generator::keyTypesetting(QString(150, QChar(0x5BC6))), (Generator::KeyTypesetting{7.6, 11.0, 47}));
    EXPECT_EQ(Generator::keyTypesetting(QString(561, QLatin1Char('k'))), (Generator::KeyTypesetting{6.4, 9.2, 56}));
}

TEST(RecoveryKitPDFGeneratorTest, LongShellLinesContinueWithABackslash)
{
    // The export's start has 26 characters, so the line has 26 + 200 + 1 = 227. Two pieces take 96
    // each and gain a backslash (97), which leaves 35 for the last.
    const QString line = QStringLiteral("export RESTIC_REPOSITORY=\"") + QString(200, QLatin1Char('r')) + QLatin1Char('"');
    const QStringList pieces = Generator::wrapShellLine(line, 98);
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[0].size(), 97);
    EXPECT_EQ(pieces[1].size(), 97);
    EXPECT_EQ(pieces[2].size(), 35);
    EXPECT_TRUE(pieces[0].endsWith(QLatin1Char('\\')));
    // A line that fits stays whole and gets no backslash.
    EXPECT_EQ(Generator::wrapShellLine(QStringLiteral("short"), 98), QStringList{QStringLiteral("short")});
}

TEST(RecoveryKitPDFGeneratorTest, PastedExportLinesGiveTheShellTheExactAddress)
{
    // The first piece holds 96 characters; 26 of them are the export's start. Place escapes so
    // that the cut lands right after an escaping backslash, between a pair, or after a pair.
    const QString filler69(69, QLatin1Char('a'));
    const QString filler68(68, QLatin1Char('a'));
    // With 69 filler letters the first escape fills columns 96 and 97, so a plain cut after 96
    // would part the backslash from its character. The shell would then pair it with the
    // continuation backslash and keep the line break. With 68 letters the pair ends exactly at 96
    // and the cut may stay there. The last address escapes 240 characters in a row, so later cuts
    // meet pairs as well.
    const QString addresses[] = {
        filler69 + QStringLiteral("\"quoted\" tail") + QString(40, QLatin1Char('z')),
        filler69 + QStringLiteral("\\back\\slash") + QString(40, QLatin1Char('z')),
        filler68 + QStringLiteral("\\pair") + QString(40, QLatin1Char('z')),
        filler69 + QStringLiteral("$HOME and `id`") + QString(40, QLatin1Char('z')),
        QStringLiteral("rest:https://host/") + QStringLiteral("\\\"$`").repeated(60),
    };
    for (const QString &address : addresses) {
        SCOPED_TRACE(address.toStdString());
        RecoveryKitPayload payload = localPayload();
        payload.resticRepositoryURI = address;
        QStringList exportLines;
        for (const QString &command : Generator::commandLines(payload)) {
            // For an address that is not S3 the export comes first and an empty entry ends it, so
            // everything before that entry belongs to the one wrapped command.
            if (command.isEmpty())
                break;
            exportLines << command;
        }
        // Makes sure the address was really wrapped; on a single line the test would prove
        // nothing.
        ASSERT_GT(exportLines.size(), 1);
        for (const QString &piece : exportLines)
            EXPECT_LE(piece.size(), 98);
        QProcess shell;
        // The pieces are joined by line breaks, as they would be pasted. Within double quotes the
        // shell drops a backslash together with the line break after it. printf '%s' adds no
        // newline and interprets no escapes, so the output can be compared exactly.
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                           exportLines.join(QLatin1Char('\n'))
                                               + QStringLiteral("\nprintf '%s' \"$RESTIC_REPOSITORY\"")});
        ASSERT_TRUE(shell.waitForFinished(10000));
        EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), address);
    }
}

TEST(RecoveryKitPDFGeneratorTest, CommandLinesByBackend)
{
    const RecoveryKitPayload local = localPayload();
    // Empty entries are the blank lines between the blocks. A local path gets neither AWS exports
    // nor -o options.
    EXPECT_EQ(Generator::commandLines(local),
              (QStringList{QStringLiteral("export RESTIC_REPOSITORY=\"/media/alice/Studio/restic\""), QString(),
                           QStringLiteral("# 1. Verify & list all snapshots (paste the Master Key above when prompted):"),
                           QStringLiteral("restic snapshots"), QString(),
                           QStringLiteral("# 2. Restore the latest snapshot into ~/Halvet-Restored:"),
                           QStringLiteral("restic restore latest --target ~/Halvet-Restored")}));

    RecoveryKitPayload s3 = localPayload();
    s3.resticRepositoryURI = QStringLiteral("s3:https://minio.local:9000/bucket");
    s3.s3Region = QStringLiteral("us-east-1");
    s3.s3BucketLookup = S3BucketLookupStyle::path;
    // Both restic commands need the same options, since each one opens the repository by itself.
    const QString options = QStringLiteral(" -o s3.region=\"us-east-1\" -o s3.bucket-lookup=path");
    EXPECT_EQ(Generator::commandLines(s3),
              (QStringList{QStringLiteral("export AWS_ACCESS_KEY_ID=\"<YOUR_S3_ACCESS_KEY_ID>\""),
                           QStringLiteral("export AWS_SECRET_ACCESS_KEY=\"<YOUR_S3_SECRET_ACCESS_KEY>\""),
                           QStringLiteral("export AWS_DEFAULT_REGION=\"us-east-1\""),
                           QStringLiteral("export RESTIC_REPOSITORY=\"s3:https://minio.local:9000/bucket\""), QString(),
                           QStringLiteral("# 1. Verify & list all snapshots (paste the Master Key above when prompted):"),
                           QStringLiteral("restic snapshots") + options, QString(),
                           QStringLiteral("# 2. Restore the latest snapshot into ~/Halvet-Restored:"),
                           QStringLiteral("restic restore latest --target ~/Halvet-Restored") + options}));

    // Automatic lookup adds no option, so the snapshots command ends after the region.
    s3.s3BucketLookup = S3BucketLookupStyle::automatic;
    s3.s3Region = QStringLiteral("x\"$y");
    // A hint set to empty text is printed as it is; left untouched, as in the case above, it gives
    // the placeholder.
    s3.s3AccessKeyIDHint = QString();
    const QStringList escaped = Generator::commandLines(s3);
    EXPECT_EQ(escaped[0], QStringLiteral("export AWS_ACCESS_KEY_ID=\"\""));
    // Inside double quotes the quote and the dollar sign need a backslash: x"$y is written as
    // x\"\$y.
    EXPECT_EQ(escaped[2], QStringLiteral("export AWS_DEFAULT_REGION=\"x\\\"\\$y\""));
    EXPECT_EQ(escaped[6], QStringLiteral("restic snapshots -o s3.region=\"x\\\"\\$y\""));
}

TEST(RecoveryKitPDFGeneratorTest, QRCodeFallsBackToLessContent)
{
    const RecoveryKitPayload payload = localPayload();
    // Candidates run from the most content to the least: the full JSON, a JSON that here holds
    // just the key, and the bare key. The JSON ones are parsed before comparing, so the order of
    // their fields does not matter.
    const QStringList candidates = Generator::qrCandidates(payload);
    ASSERT_EQ(candidates.size(), 3);
    EXPECT_EQ(QRPayloadJSON::fromJson(candidates[0].toUtf8()),
              (QRPayloadJSON{payload.masterKey, payload.resticRepositoryURI, std::nullopt, std::nullopt, payload.repositoryName}));
    EXPECT_EQ(QRPayloadJSON::fromJson(candidates[1].toUtf8()), (QRPayloadJSON{payload.masterKey, {}, {}, {}, {}}));
    EXPECT_EQ(candidates[2], payload.masterKey);

    // 4000 lowercase letters are beyond the largest QR code, which holds 2953 bytes, so the second
    // candidate is used.
    const std::optional<QImage> small = Generator::makeResilientQRCodeImage({QString(4000, QLatin1Char('x')), QStringLiteral("short")});
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->width(), 21 * 28); // version 1: 21 modules of floor(600 / 21) pixels
    // With no candidate that fits, there is no image at all rather than a shortened content.
    EXPECT_FALSE(Generator::makeResilientQRCodeImage({QString(4000, QLatin1Char('x'))}).has_value());
}

TEST(RecoveryKitPDFGeneratorTest, QRContentShrinksUntilItFits)
{
    // Ideographs take three bytes in the code but one column on the page, so the payload can
    // outgrow the code while the page still holds everything.
    const QString longName(1000, QChar(0x5B58));
    struct Case
    {
        const char *name;
        QString repositoryName;
        QString region;
        bool expectURI;
        bool expectJSON;
    };
    // 1000 ideographs take 3000 bytes. As the name they burden just the full payload, so the
    // second candidate fits, without name and address. As the region they are in both JSON
    // candidates, which leaves the bare key.
    const Case cases[] = {
        {"full payload", QStringLiteral("Offsite"), QStringLiteral("eu-west-1"), true, true},
        {"long name: key, region and lookup only", longName, QStringLiteral("eu-west-1"), false, true},
        {"long region: the bare key", QStringLiteral("Offsite"), longName, false, false},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        RecoveryKitPayload payload = localPayload();
        payload.resticRepositoryURI = QStringLiteral("s3:https://s3.example.com/bucket");
        payload.repositoryName = testCase.repositoryName;
        payload.s3Region = testCase.region;
        // The lookup has to be set, because its presence below shows that a JSON was read and not
        // a bare key.
        payload.s3BucketLookup = S3BucketLookupStyle::dns;
        const std::optional<QRPayloadJSON> qr = RecoveryKitPDFParser::extractQRPayload(Generator::generatePDFData(payload));
        ASSERT_TRUE(qr.has_value());
        EXPECT_EQ(qr->key, payload.masterKey);
        EXPECT_EQ(qr->uri.has_value(), testCase.expectURI);
        EXPECT_EQ(qr->lookup.has_value(), testCase.expectJSON);
    }

    RecoveryKitPayload huge = localPayload();
    // Here even the bare key exceeds the 2953 bytes. The document must still be produced, just
    // without a readable code.
    huge.masterKey = QString(3000, QLatin1Char('k'));
    EXPECT_FALSE(RecoveryKitPDFParser::extractQRPayload(Generator::generatePDFData(huge)).has_value());
}

TEST(RecoveryKitPDFGeneratorTest, PageCarriesTheLabelsHeadingsAndCommands)
{
    RecoveryKitPayload payload = localPayload();
    // Set here because the baseline has no repository ID and its row is among the expected lines.
    payload.repositoryID = QStringLiteral("4f1c2d3e");
    const QString text = pdfText(Generator::generatePDFData(payload));
    const QStringList expectedLines = {
        QStringLiteral("HALVET EMERGENCY RECOVERY KIT"),
        QStringLiteral("Generated 2025-03-04T05:06:07Z"),
        QStringLiteral("KEEP THIS DOCUMENT SECRET & OFFLINE"),
        QStringLiteral("1. REPOSITORY METADATA"),
        QStringLiteral("Repository Name: Studio Drive"),
        QStringLiteral("Storage Provider: External Drive / Local Folder"),
        QStringLiteral("Restic URI: /media/alice/Studio/restic"),
        QStringLiteral("Repository ID: 4f1c2d3e"),
        QStringLiteral("Key Fingerprint: SHA256:") + MasterKeyGenerator::keyFingerprint(payload.masterKey),
        QStringLiteral("Crypto Suite: AES-256-CTR + Poly1305-AES + scrypt (restic v0.18.0)"),
        QStringLiteral("2. MASTER ENCRYPTION KEY"),
        QStringLiteral("Master Key (exact string used by restic / scrypt):"),
        QStringLiteral("HALV-0123-4567-89AB-CDEF-GHJK-"),
        QStringLiteral("3. EMERGENCY RESTORE WITH STANDARD UPSTREAM RESTIC (ANY OS)"),
        QStringLiteral("restic restore latest --target ~/Halvet-Restored"),
        QStringLiteral("BSD-2-Clause)."),
    };
    // Each search starts where the last match began, so a label that comes too early counts as
    // missing. After a miss the position stays put, and the remaining labels are still checked.
    qsizetype position = 0;
    for (const QString &expected : expectedLines) {
        const qsizetype found = text.indexOf(expected, position);
        EXPECT_GE(found, 0) << "missing or out of order: " << expected.toStdString();
        if (found >= 0)
            position = found;
    }
    // Rows and exports for S3 must be left out for a local repository, not printed empty.
    EXPECT_FALSE(text.contains(QStringLiteral("S3 Region:")));
    EXPECT_FALSE(text.contains(QStringLiteral("export AWS_")));
}

TEST(RecoveryKitPDFGeneratorTest, AnUnknownResticVersionReadsAsUnknown)
{
    // The word "unknown" and a missing version read the same. Putting the usual "v" in front would
    // print "vunknown".
    for (const QString &version : {QStringLiteral("unknown"), QString()}) {
        RecoveryKitPayload payload = localPayload();
        payload.resticVersion = version;
        const QString text = pdfText(Generator::generatePDFData(payload));
        EXPECT_TRUE(text.contains(QStringLiteral("scrypt (restic version unknown)"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("vunknown")));
    }
}

TEST(RecoveryKitPDFGeneratorTest, ALowKeyBoxMovesTheRestoreSectionToASecondPage)
{
    RecoveryKitPayload payload = localPayload();
    // The name has no slash or hyphen, so it is cut hard into full lines of 72 and pushes the key
    // box down the page.
    payload.repositoryName = QString(72 * 12, QLatin1Char('n')); // twelve lines of name
    const QByteArray pdf = Generator::generatePDFData(payload);
    const QString first = pdfText(pdf, 1);
    const QString second = pdfText(pdf, 2);
    EXPECT_FALSE(first.contains(QStringLiteral("3. EMERGENCY RESTORE")));
    // pdftotext may return the letters "fi" as one ligature character, so both spellings are
    // accepted. The footer has to be on the first page even when the text goes on.
    EXPECT_TRUE(first.contains(QStringLiteral("Powered by unmodified")) || first.contains(QStringLiteral("unmodiﬁed")));
    EXPECT_TRUE(second.contains(QStringLiteral("3. EMERGENCY RESTORE")));
    EXPECT_TRUE(second.contains(QStringLiteral("BSD-2-Clause).")));

    EXPECT_FALSE(pdfText(Generator::generatePDFData(localPayload()), 1).isEmpty());
    // The counterpart: the ordinary payload fits on one page, so asking for page 2 gives no text.
    EXPECT_TRUE(pdfText(Generator::generatePDFData(localPayload()), 2).trimmed().isEmpty());
}

TEST(RecoveryKitPDFGeneratorTest, ExportReplacesTheFileAtomicallyWithMode0600)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Neither "new" nor "folder" exists yet; the export has to create both.
    const QString destination = root.filePath(QStringLiteral("new/folder/kit.pdf"));
    Generator::exportPDF(localPayload(), destination);
    QFile written(destination);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("%PDF-"));

    QFile existing(destination);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old contents");
    existing.close();
    // The old file is made readable for others on purpose, so the 0600 expected below cannot come
    // from a new file's default and must be set by the export even when it replaces one.
    ASSERT_EQ(::chmod(QFile::encodeName(destination).constData(), 0644), 0);
    RecoveryKitPayload other = localPayload();
    other.repositoryName = QStringLiteral("Replaced");
    Generator::exportPDF(other, destination);

    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(RecoveryKitPDFParser::parse(destination).repositoryName, QStringLiteral("Replaced"));
    // Hidden entries are listed too, so a temporary file left behind by the replacement would show
    // up.
    EXPECT_EQ(QDir(root.filePath(QStringLiteral("new/folder"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("kit.pdf")});

    // A destination below a plain file cannot get its folder.
    EXPECT_THROW(Generator::exportPDF(localPayload(), destination + QStringLiteral("/inside.pdf")), std::exception);
}

TEST(RecoveryKitErrorTest, Descriptions)
{
    // The detail is added unchanged after the colon, and the text before it tells writing from
    // parsing.
    EXPECT_EQ(RecoveryKitError::fileWriteFailed(QStringLiteral("x")).description(), QStringLiteral("Failed to write Recovery Kit PDF: x"));
    EXPECT_EQ(RecoveryKitError::parseFailed(QStringLiteral("y")).description(), QStringLiteral("Failed to parse Recovery Kit PDF: y"));
}

} // namespace
} // namespace halvet
