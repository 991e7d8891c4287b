// Renders every entry of the screenshot catalogue in English and Chinese, light and dark, into
// PNG files: <out>/<entry>-<language>-<appearance>.png. Run offscreen by scripts/screenshots.sh.
#include "Support/Views/ScreenshotCatalog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdio>

using namespace halvet;
using namespace halvet::test;

// Exits with 0 when nothing failed, 1 when at least one failure was counted and 2 when the output
// folder cannot be used. A filter that matches no entry writes nothing and still gives 0.
int main(int argc, char **argv)
{
    // A QApplication is needed because the quit alert is a widget dialog.
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halvet"));
    QApplication::setApplicationName(QStringLiteral("Halvet"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("out"), QStringLiteral("Folder for the pictures."), QStringLiteral("folder")});
    parser.addOption({QStringLiteral("only"), QStringLiteral("Only the entries whose name contains this text."), QStringLiteral("text")});
    parser.addOption({QStringLiteral("list"), QStringLiteral("List the entries and stop.")});
    // Ends the program by itself on --help or an unknown option.
    parser.process(app);

    const QList<ScreenshotEntry> entries = ScreenshotCatalog::entries();
    // Handled before the folder check, so listing works without --out.
    if (parser.isSet(QStringLiteral("list"))) {
        for (const auto &entry : entries)
            std::printf("%s\n", qPrintable(entry.name));
        return 0;
    }
    const QString out = parser.value(QStringLiteral("out"));
    if (out.isEmpty() || !QDir().mkpath(out)) {
        std::fprintf(stderr, "screenshots: --out names no usable folder\n");
        return 2;
    }

    // The harness reports QML warnings as test failures; here they fail the run.
    int failures = 0;
    // Counts googletest failures raised outside any test, since no tests are run here. The
    // listener is handed over to googletest, which deletes it, and it keeps a reference to the
    // local `failures`.
    class FailureCounter : public ::testing::EmptyTestEventListener
    {
    public:
        explicit FailureCounter(int &count) : m_count(count) {}
        void OnTestPartResult(const ::testing::TestPartResult &result) override
        {
            if (result.failed()) {
                ++m_count;
                std::fprintf(stderr, "screenshots: %s\n", result.message());
            }
        }

    private:
        int &m_count;
    };
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailureCounter(failures));

    int written = 0;
    for (const auto &entry : entries) {
        if (parser.isSet(QStringLiteral("only")) && !entry.name.contains(parser.value(QStringLiteral("only"))))
            continue;
        for (const auto &variant : ViewHarness::allVariants()) {
            const QString file = QDir(out).filePath(entry.name + QLatin1Char('-') + variant.name() + QStringLiteral(".png"));
            QImage image;
            {
                // The harness is gone before the file is saved, so each variant starts afresh and
                // failures during its teardown are counted too.
                ViewHarness harness(variant.language, variant.appearance);
                image = entry.capture(harness);
            }
            if (image.isNull() || !image.save(file)) {
                std::fprintf(stderr, "screenshots: %s was not written\n", qPrintable(file));
                // Adds to whatever the listener counted, so one bad picture can count more than
                // once.
                ++failures;
                continue;
            }
            std::printf("%s\n", qPrintable(file));
            ++written;
        }
    }
    std::printf("%d pictures written, %d failures\n", written, failures);
    // A picture may have been written and the run still fail, for instance after a QML warning.
    return failures == 0 ? 0 : 1;
}
