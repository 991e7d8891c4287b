/*
 * Checks how the locator picks a restic executable and what it reads from one: its SHA-256, the
 * checksum recorded beside it and its ELF architecture. The fixture lays out a scratch tree with a
 * program folder and a working folder, and the tests place files there to see which candidate
 * wins. The working folder and HALVET_RESTIC_PATH belong to the whole process, so SetUp saves both
 * and TearDown restores them; tests change them freely in between.
 */
#include "Engine/ResticBinaryLocator.h"
#include "Engine/ResticEngineError.h"
#include "Support/EngineErrorCapture.h"
#include "Support/TestPaths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <system_error>

namespace halvet {
namespace {

using test::engineErrorOf;

// Runs each test in a scratch working folder with HALVET_RESTIC_PATH unset, and puts both back.
class ResticBinaryLocatorTest : public ::testing::Test
{
protected:
    // Saves the process state before changing it. The working folder lies three levels below the
    // root, so "two folders up" (<root>/a) is still inside the scratch tree.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        savedWorkingFolder = QDir::currentPath();
        // qgetenv gives an empty value both for an unset and for an empty variable, so
        // hadEnvironment records the difference for TearDown.
        savedEnvironment = qgetenv("HALVET_RESTIC_PATH");
        hadEnvironment = qEnvironmentVariableIsSet("HALVET_RESTIC_PATH");
        qunsetenv("HALVET_RESTIC_PATH");
        // <root>/prefix/bin is the program's folder, <root>/a/b/work the working folder.
        appDir = path("prefix/bin");
        QDir().mkpath(appDir);
        QDir().mkpath(path("a/b/work"));
        ASSERT_TRUE(QDir::setCurrent(path("a/b/work")));
    }
    void TearDown() override
    {
        // Leaves the scratch tree first: root deletes it only when the fixture is destroyed, after
        // TearDown.
        QDir::setCurrent(savedWorkingFolder);
        if (hadEnvironment)
            qputenv("HALVET_RESTIC_PATH", savedEnvironment);
        else
            qunsetenv("HALVET_RESTIC_PATH");
    }

    // Joins by text only, so it also names files that do not exist, as the tests for missing
    // candidates need.
    QString path(const QString &relative) const { return QDir(root.path()).filePath(relative); }

    // Creates the parent folders, writes the content and returns the full path. An existing file
    // is overwritten.
    QString makeFile(const QString &relative, bool executable, const QByteArray &content = "#!/bin/sh\n")
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();
        // Sets the permissions outright, so the result does not depend on the umask; without
        // ExeOwner the file is a plain, non-executable one.
        out.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner : QFile::ReadOwner | QFile::WriteOwner);
        return file;
    }


    QTemporaryDir root;
    QString appDir;
    QString savedWorkingFolder;
    QByteArray savedEnvironment;
    bool hadEnvironment = false;
};

TEST_F(ResticBinaryLocatorTest, ListsEveryCandidateInOrderWhenNothingExists)
{
    // This test program runs from its build tree: the working folder's candidates are tried too.
    const QString buildTreeProgram = QCoreApplication::applicationDirPath();
    ASSERT_TRUE(ResticBinaryLocator::runsFromBuildTree(buildTreeProgram));
    // A restic installed there would be found, and the list of failed candidates below would never
    // be reported.
    ASSERT_FALSE(QFileInfo::exists(buildTreeProgram + QStringLiteral("/../libexec/halvet/restic")));
    // A relative value is expected back as a path below the working folder.
    qputenv("HALVET_RESTIC_PATH", "relative/restic");
    const ResticBinaryLocator locator(path("explicit/restic"));
    // The error lists the candidates in the order they were tried: explicit path, variable,
    // install tree beside the program, working folder, two folders up. cleanPath resolves the
    // "..", since the locator reports cleaned paths.
    EXPECT_EQ(engineErrorOf([&] { locator.resolveExecutableURL(buildTreeProgram); }),
              ResticEngineError::binaryNotFound({
                  path("explicit/restic"),
                  path("a/b/work/relative/restic"),
                  QDir::cleanPath(buildTreeProgram + QStringLiteral("/../libexec/halvet/restic")),
                  path("a/b/work/Resources/Binaries/restic"),
                  path("a/Resources/Binaries/restic"),
              }));

    // An installed program looks only at the explicit path, the variable and its install tree.
    ASSERT_FALSE(ResticBinaryLocator::runsFromBuildTree(appDir));
    // The same locator with another program folder: the two working-folder candidates drop out,
    // and <root>/prefix/bin leads to <root>/prefix/libexec/halvet/restic.
    EXPECT_EQ(engineErrorOf([&] { locator.resolveExecutableURL(appDir); }),
              ResticEngineError::binaryNotFound({
                  path("explicit/restic"),
                  path("a/b/work/relative/restic"),
                  path("prefix/libexec/halvet/restic"),
              }));

    qputenv("HALVET_RESTIC_PATH", "");
    // No explicit path is given either, so what remains is the install tree and the two
    // working-folder places.
    EXPECT_EQ(ResticBinaryLocator().candidatePaths(buildTreeProgram).size(), 3); // an empty variable is ignored
}

TEST_F(ResticBinaryLocatorTest, TakesTheFirstExistingCandidate)
{
    // Both files stay in place for the whole test, so each result below shows precedence and not
    // mere presence.
    const QString installed = makeFile("prefix/libexec/halvet/restic", true);
    const QString fromEnvironment = makeFile("env/restic", true);

    EXPECT_EQ(ResticBinaryLocator().resolveExecutableURL(appDir), installed);
    qputenv("HALVET_RESTIC_PATH", path("nothing-here/restic").toUtf8());
    EXPECT_EQ(ResticBinaryLocator().resolveExecutableURL(appDir), installed); // a missing path is skipped
    qputenv("HALVET_RESTIC_PATH", fromEnvironment.toUtf8());
    EXPECT_EQ(ResticBinaryLocator().resolveExecutableURL(appDir), fromEnvironment);
    // The variable still names an executable file here, so this shows that the explicit path comes
    // before it.
    EXPECT_EQ(ResticBinaryLocator(makeFile("explicit/restic", true)).resolveExecutableURL(appDir), path("explicit/restic"));
    // Left set, the variable would win over the working-folder candidates tested next.
    qunsetenv("HALVET_RESTIC_PATH");

    // A program run from its build tree falls back to the working folder, then two folders up.
    const QString buildTreeProgram = QCoreApplication::applicationDirPath();
    // The file under prefix/ does not compete here: the install tree is worked out from the
    // program folder passed in, which is now the build tree's.
    const QString besideWork = makeFile("a/b/work/Resources/Binaries/restic", true);
    EXPECT_EQ(ResticBinaryLocator().resolveExecutableURL(buildTreeProgram), besideWork);
    // While this file exists the search never gets as far as the one two folders up.
    QFile::remove(besideWork);
    const QString twoUp = makeFile("a/Resources/Binaries/restic", true);
    EXPECT_EQ(ResticBinaryLocator().resolveExecutableURL(buildTreeProgram), twoUp);
}

// An installed program started in a folder that holds a "restic" where a development build would
// look for one (autostart starts it in the home folder) must not run it.
TEST_F(ResticBinaryLocatorTest, AnInstalledProgramNeverRunsAResticFromTheWorkingFolder)
{
    const QString planted = makeFile("a/b/work/Resources/Binaries/restic", true);
    const QString plantedTwoUp = makeFile("a/Resources/Binaries/restic", true);
    const ResticBinaryLocator locator;
    EXPECT_FALSE(locator.candidatePaths(appDir).contains(planted));
    EXPECT_FALSE(locator.candidatePaths(appDir).contains(plantedTwoUp));
    // Both planted files are executable, so only their place in the working folder keeps them from
    // being used.
    EXPECT_EQ(engineErrorOf([&] { locator.resolveExecutableURL(appDir); }).kind(), ResticEngineError::Kind::binaryNotFound);

    // With a restic in the install tree the same locator succeeds, so the refusal above came from
    // the places and not from the program folder.
    const QString installed = makeFile("prefix/libexec/halvet/restic", true);
    EXPECT_EQ(locator.resolveExecutableURL(appDir), installed);
}

TEST_F(ResticBinaryLocatorTest, StopsAtAnExistingCandidateThatIsNotExecutable)
{
    // A usable restic waits further down the list; the errors below show that the search does not
    // pass over a bad earlier candidate to reach it.
    makeFile("prefix/libexec/halvet/restic", true);
    const QString plain = makeFile("explicit/restic", false);
    EXPECT_EQ(engineErrorOf([&] { ResticBinaryLocator(plain).resolveExecutableURL(appDir); }),
              ResticEngineError::binaryNotExecutable(plain));

    // Folders usually carry the execute bit as search permission, so testing that bit alone would
    // accept this one.
    QDir().mkpath(path("env/restic-folder"));
    qputenv("HALVET_RESTIC_PATH", path("env/restic-folder").toUtf8());
    EXPECT_EQ(engineErrorOf([&] { ResticBinaryLocator().resolveExecutableURL(appDir); }),
              ResticEngineError::binaryNotExecutable(path("env/restic-folder")));
}

TEST_F(ResticBinaryLocatorTest, FingerprintIsTheSha256OfTheWholeFile)
{
    // The expected text is the well-known SHA-256 of no bytes at all, so an empty file is hashed
    // and not treated as an error.
    EXPECT_EQ(ResticBinaryLocator::sha256Hex(makeFile("empty", false, {})),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // 3 MiB and 17 bytes: a reader that works in blocks must also handle a short last block.
    QByteArray large(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // The byte pattern repeats every 251 bytes, which does not line up with power-of-two blocks,
    // so a block lost or read twice changes the digest.
    for (qsizetype index = 0; index < large.size(); ++index)
        large[index] = static_cast<char>((index * 7919) % 251);
    EXPECT_EQ(ResticBinaryLocator::sha256Hex(makeFile("large", false, large)),
              QString::fromLatin1(QCryptographicHash::hash(large, QCryptographicHash::Sha256).toHex()));

    EXPECT_THROW(ResticBinaryLocator::sha256Hex(path("missing")), std::system_error);
}

TEST_F(ResticBinaryLocatorTest, ReadsTheChecksumRecordedBesideTheExecutable)
{
    // 64 hexadecimal digits in upper case; accepted forms must come back in lower case. The cases
    // with 63 and 65 digits lie just beside that length.
    const QByteArray digest = "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855";
    const QString lower = QString::fromLatin1(digest).toLower();
    const struct
    {
        const char *name;
        // nullopt writes no checksum file at all, while an empty QByteArray writes an empty one.
        std::optional<QByteArray> file;
        std::optional<QString> expected;
    } cases[] = {
        {"sha256sum's line", digest.toLower() + "  restic\n", lower},
        {"upper case, binary mode", digest + " *restic\n", lower},
        {"checksum alone", digest, lower},
        {"checksum and line feed", digest + "\n", lower},
        {"no file", std::nullopt, std::nullopt},
        {"empty file", QByteArray(), std::nullopt},
        {"too short", digest.left(63) + "  restic\n", std::nullopt},
        {"too long", digest + "0  restic\n", std::nullopt},
        {"not hexadecimal", "g" + digest.mid(1) + "  restic\n", std::nullopt},
        {"another format", "SHA256 (restic) = " + digest + "\n", std::nullopt},
    };
    for (const auto &testCase : cases) {
        // Each case has a folder named after it, so no checksum file of an earlier case lies
        // beside this executable.
        const QString executable = makeFile(QStringLiteral("%1/restic").arg(QLatin1String(testCase.name)), true);
        if (testCase.file)
            makeFile(QStringLiteral("%1/restic.sha256").arg(QLatin1String(testCase.name)), false, *testCase.file);
        EXPECT_EQ(ResticBinaryLocator::recordedSHA256(executable), testCase.expected) << testCase.name;
    }
}

// Builds just enough of an ELF header to read the machine from: the identification bytes and the
// machine number, the rest zero. The machine numbers used below are ELF's own, 62 for x86-64 and
// 183 for AArch64.
QByteArray elfHeader(bool bigEndian, quint16 machine)
{
    QByteArray header(64, '\0');
    // The literal is split because "E" is a hexadecimal digit and would otherwise be read as part
    // of the \x7f escape.
    header.replace(0, 4, "\x7f" "ELF");
    header[4] = 2; // 64-bit
    header[5] = bigEndian ? 2 : 1;
    header[6] = 1;
    // The machine field is two bytes at offset 18, after 16 identification bytes and the two-byte
    // file type. Its byte order must match header[5]: 183 is stored as 00 B7 big-endian and B7 00
    // little-endian.
    auto *bytes = reinterpret_cast<uchar *>(header.data() + 18);
    if (bigEndian)
        qToBigEndian<quint16>(machine, bytes);
    else
        qToLittleEndian<quint16>(machine, bytes);
    return header;
}

TEST_F(ResticBinaryLocatorTest, ReadsTheArchitectureFromTheElfHeader)
{
    // An unknown machine is reported by its number in hexadecimal; a header cut short or a file of
    // another format gives an empty list.
    const struct
    {
        const char *name;
        QByteArray content;
        QStringList expected;
    } cases[] = {
        {"x86-64", elfHeader(false, 62), {"x86_64"}},
        {"arm64", elfHeader(false, 183), {"arm64"}},
        {"big-endian arm64", elfHeader(true, 183), {"arm64"}},
        {"unknown machine", elfHeader(false, 0x1234), {"0x1234"}},
        {"seven bytes", QByteArray("\x7f" "ELF\2\1\1"), {}},
        {"shell script", QByteArray("#!/bin/sh\necho restic\n"), {}},
        {"Mach-O", QByteArray::fromHex("cffaedfe0c000001000000000000000000000000"), {}},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(ResticBinaryLocator::elfArchitectures(makeFile(testCase.name, false, testCase.content)), testCase.expected)
            << testCase.name;
    EXPECT_TRUE(ResticBinaryLocator::elfArchitectures(path("missing")).isEmpty());

    utsname machine{};
    ::uname(&machine);
    // The kernel says "aarch64" where the locator says "arm64"; other names are compared
    // unchanged.
    const QString expected = QString::fromLatin1(machine.machine) == "aarch64" ? "arm64" : QString::fromLatin1(machine.machine);
    // Holds only when the restic under test is built for the machine the tests run on.
    EXPECT_EQ(ResticBinaryLocator::elfArchitectures(test::TestPaths::resticExecutable()), QStringList{expected});
}

} // namespace
} // namespace halvet
