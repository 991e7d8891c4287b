/*
 * Searches the application's own texts for words that belong to macOS and have no place on Linux.
 * SourceStringLiterals pulls the string literals out of the sources, and each one is matched
 * against kForbidden; a hit passes only if kExceptions lists that file with that exact text. The
 * first test checks the literal reader itself, since a literal it missed would never be searched.
 * The second runs the search over core, app and the desktop entry, and also fails on exceptions
 * that nothing uses.
 */
#include "Support/SourceStringLiterals.h"
#include "Support/TestPaths.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace halvet;
using namespace halvet::test;

namespace {

using Syntax = SourceStringLiterals::Syntax;

struct ReadCase
{
    const char *label;
    Syntax syntax;
    const char *source;
    QStringList texts;
};

// Each case guards against a way to miss or invent a text. Neighbouring literals must be joined as
// the compiler joins them, or "Key" and "chain" would slip past the search, while a comma keeps
// two arguments apart. Quotes in comments, character literals and digit separators such as 1'000
// must not open a string, or the rest of the source would be read inside out. Include lines name
// files, not texts.
const ReadCase kReadCases[] = {
    {"plain and escaped", Syntax::cpp, R"(f("a\"b", "c\\d\n");)", {"a\"b", "c\\d\n"}},
    {"neighbours are one text", Syntax::cpp, "f(\"Full Disk \"\n  \"Access\");", {"Full Disk Access"}},
    {"a comment between neighbours", Syntax::cpp, "f(\"Key\" /* x */ \"chain\");", {"Keychain"}},
    {"a comma keeps them apart", Syntax::cpp, "text(\"钥匙\", \"串\");", {"钥匙", "串"}},
    {"comments are no text", Syntax::cpp, "// \"macOS\"\n/* \"Finder\" */ x = \"ok\";", {"ok"}},
    {"a quote in a comment", Syntax::cpp, "// it's\nf(\"Mac\");", {"Mac"}},
    {"raw string", Syntax::cpp, "q(R\"(Label { text: \"Spotlight\" })\");", {"Label { text: \"Spotlight\" }"}},
    {"raw string with delimiter", Syntax::cpp, "q(R\"x(a)\" b)x\");", {"a)\" b"}},
    {"character literals", Syntax::cpp, "c = '\"'; d = 1'000; e = \"QuickLook\";", {"QuickLook"}},
    {"include lines", Syntax::cpp, "#include \"Services/FilePreviewController.h\"\nf(\"x\");", {"x"}},
    {"qml quotes", Syntax::qml, "Label { text: 'Finder'; title: \"macOS\" }", {"Finder", "macOS"}},
    {"qml template string", Syntax::qml, "t: `a\nb`", {"a\nb"}},
};

// What no text shown to the user may name, and what it becomes (see DESIGN.md).
const QRegularExpression kForbidden[] = {
    QRegularExpression(QStringLiteral("\\bmac(os|book|s)?\\b"), QRegularExpression::CaseInsensitiveOption),
    QRegularExpression(QStringLiteral("Keychain|钥匙串")),
    QRegularExpression(QStringLiteral("Finder|访达")),
    QRegularExpression(QStringLiteral("Spotlight")),
    QRegularExpression(QStringLiteral("SMAppService|Login Items?\\b|登录项")),
    QRegularExpression(QStringLiteral("Quick ?Look|快速查看|快速预览")),
    QRegularExpression(QStringLiteral("[Dd]isk [Aa]ccess|\\bFDA\\b|完全磁盘|磁盘(访问|权限)")),
    QRegularExpression(QStringLiteral("menu bar|菜单栏"), QRegularExpression::CaseInsensitiveOption),
    QRegularExpression(QStringLiteral("文稿")),
    // The network guard sees NetworkManager's metered connection, not a phone.
    QRegularExpression(QStringLiteral("\\bhotspots?\\b|热点|iPhone"), QRegularExpression::CaseInsensitiveOption),
    // Nothing is granted by dragging an icon onto a list.
    QRegularExpression(QStringLiteral("\\bdrag|拖"), QRegularExpression::CaseInsensitiveOption),
};

// One permitted text in one file. The reason is for readers of the table; the search does not use
// it.
struct Exception
{
    const char *file; // relative to the source folder
    const char *text; // the whole literal
    const char *reason;
};

const Exception kExceptions[] = {
    {"core/Security/RecoveryKitPDFGenerator.cpp", ") on macOS, Linux, or Windows:", "names several systems on purpose"},
    {"core/Localization/HelpTopic.cpp",
     "restic 仅在 Windows 与 macOS 上提供 --exclude-cloud-files：在 Linux 上此开关不改变备份内容",
     "restic's own flag, on the systems that have it"},
    {"core/Localization/HelpTopic.cpp",
     "restic offers --exclude-cloud-files on Windows and macOS only: on Linux this switch leaves the backup unchanged",
     "restic's own flag, on the systems that have it"},
    {"app/ViewModels/SanitizedLocation.cpp", "secretInKeychain", "a field name of the sanitized configuration"},
};

QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Paths come back relative to the root, which is the form kExceptions uses: mid skips the root and
// the slash after it.
QStringList shownTextSources(const QString &root)
{
    QStringList files;
    for (const char *folder : {"core", "app"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qml"), QStringLiteral("*.js")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next().mid(root.size() + 1));
    }
    // The iterator promises no order; sorting keeps reports the same from run to run.
    files.sort();
    return files;
}

} // namespace

TEST(ShownTextWordsTest, ReadsTheLiteralsOfASource)
{
    for (const ReadCase &c : kReadCases) {
        SCOPED_TRACE(c.label);
        QStringList texts;
        for (const SourceStringLiterals::Literal &literal : SourceStringLiterals::read(QString::fromUtf8(c.source), c.syntax))
            texts.append(literal.text);
        EXPECT_EQ(texts, c.texts);
    }
    const auto literals = SourceStringLiterals::read(QStringLiteral("a\n\nf(\"x\"\n\"y\");\ng('z');"), Syntax::qml);
    ASSERT_EQ(literals.size(), 2);
    EXPECT_EQ(literals[0].line, 3);
    EXPECT_EQ(literals[1].line, 5);
}

// Every text the application can show is a literal of its C++ or QML sources (the texts are
// Chinese and English pairs in the code, there are no catalogues), or a line of its desktop entry.
TEST(ShownTextWordsTest, NoShownTextNamesAMacFacility)
{
    const QString root = test::TestPaths::sourceFile(QStringLiteral("."));
    const QStringList files = shownTextSources(root);
    // Stops a wrong root from passing: with no files found there would be no hits either.
    ASSERT_GT(files.size(), 100);

    // Holds indices into kExceptions, filled by check and read at the end, so both searches have
    // to run before that last loop.
    QSet<int> usedExceptions;
    const auto check = [&](const QString &file, int line, const QString &text) {
        // The pattern looks for the word, not the letters: "macOS" and "Mac" match the first one,
        // but "machine" does not, because of the word boundaries.
        for (const QRegularExpression &word : kForbidden) {
            if (!word.match(text).hasMatch())
                continue;
            bool excepted = false;
            for (int i = 0; i < int(std::size(kExceptions)); ++i) {
                // The whole literal has to be equal. If an excepted sentence is reworded, the hit
                // is reported again and its entry counts as unused.
                if (file == QLatin1String(kExceptions[i].file) && text == QString::fromUtf8(kExceptions[i].text)) {
                    usedExceptions.insert(i);
                    excepted = true;
                }
            }
            EXPECT_TRUE(excepted) << file.toStdString() << ":" << line << ": \"" << text.toStdString() << "\" names "
                                  << word.pattern().toStdString();
            // One report per text is enough, so the words after the first hit are not tried. An
            // exception therefore covers the text as a whole, not just one word in it.
            return;
        }
    };
    for (const QString &file : files) {
        for (const auto &literal :
             SourceStringLiterals::read(readFile(root + QLatin1Char('/') + file), SourceStringLiterals::syntaxOf(file)))
            check(file, literal.line, literal.text);
    }
    const QString desktopEntry = QStringLiteral("packaging/app.halvet.Halvet.desktop.in");
    const QStringList lines = readFile(root + QLatin1Char('/') + desktopEntry).split(QLatin1Char('\n'));
    // An entry that could not be read splits into a single empty line and fails here instead of
    // passing the search.
    ASSERT_GT(lines.size(), 3);
    // Whole lines are checked, as a desktop entry has no string literals. Line numbers start at 1,
    // hence i + 1.
    for (int i = 0; i < lines.size(); ++i)
        check(desktopEntry, i + 1, lines[i]);

    // An exception that no longer matches anything has no reason to stay.
    for (int i = 0; i < int(std::size(kExceptions)); ++i)
        EXPECT_TRUE(usedExceptions.contains(i)) << "unused exception: " << kExceptions[i].text;
}
