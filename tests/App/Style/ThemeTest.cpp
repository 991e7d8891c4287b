/*
 * Checks the process-wide Theme object and the images made from symbol files. The ThemeTest cases
 * change the one shared Theme through its setters, then read back colours, sizes, weights, the
 * application palette and the signals sent. The fixture restores appearance and language
 * afterwards, because the next test gets the same object. Text weight and digit widths are judged
 * by drawing or measuring with the machine's own fonts, so those results depend on what is
 * installed. The SymbolImageProviderTest cases pass their inputs as arguments and need no fixture.
 */
#include "Views/Style/SymbolImageProvider.h"
#include "Views/Style/Theme.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace halvet {
namespace {

class ThemeTest : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT too, so a test that stops halfway does not leave its palette or
    // language to the next one.
    void TearDown() override
    {
        Theme::shared()->setAppearance(AppAppearance::system);
        Theme::shared()->setLanguage(AppLanguage::en);
    }
};

TEST_F(ThemeTest, TheAppearanceSettingChoosesThePalette)
{
    Theme &theme = *Theme::shared();
    theme.setAppearance(AppAppearance::light);
    EXPECT_FALSE(theme.isDark());
    EXPECT_EQ(theme.red(), QColor(188, 23, 30));
    EXPECT_EQ(theme.windowBackground(), QColor(246, 246, 246));

    // Attached after the switch to light, so the count of 1 below is the change to dark alone.
    QSignalSpy colorsChanged(&theme, &Theme::colorsChanged);
    theme.setAppearance(AppAppearance::dark);
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(colorsChanged.count(), 1);
    EXPECT_EQ(theme.red(), QColor(255, 134, 114));
    EXPECT_EQ(theme.accent(), QColor(120, 174, 237));
    // The standard controls draw in the same appearance.
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), theme.windowBackground());
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Highlight), theme.accent());

    // The system appearance follows the desktop's palette, which is light here.
    theme.setAppearance(AppAppearance::system);
    EXPECT_EQ(theme.isDark(), Theme::desktopPaletteIsDark());
    // This holds only where the desktop palette is light; the line above holds for either kind.
    EXPECT_FALSE(theme.isDark());
    // The dark palette was installed just before, so this catches a return to the system
    // appearance that leaves it in place.
    EXPECT_NE(QGuiApplication::palette().color(QPalette::Window), ThemePalette::dark().windowBackground);
}

TEST_F(ThemeTest, AnUnknownAppearanceTextCountsAsTheSystemOne)
{
    Theme &theme = *Theme::shared();
    theme.setAppearanceRaw(QStringLiteral("dark"));
    EXPECT_EQ(theme.appearance(), AppAppearance::dark);
    // Matching is case-sensitive. The valid "dark" comes first to show that an unknown text resets
    // the appearance instead of keeping the previous one.
    theme.setAppearanceRaw(QStringLiteral("Dark"));
    EXPECT_EQ(theme.appearance(), AppAppearance::system);
    EXPECT_EQ(theme.appearanceRaw(), QStringLiteral("system"));
}

TEST_F(ThemeTest, TextStylesHaveThePlatformSizes)
{
    const Theme &theme = *Theme::shared();
    const std::pair<int, int> sizes[] = {
        {theme.largeTitleSize(), 26}, {theme.titleSize(), 22},       {theme.title2Size(), 17},
        {theme.title3Size(), 15},     {theme.headlineSize(), 13},    {theme.bodySize(), 13},
        {theme.calloutSize(), 12},    {theme.subheadlineSize(), 11}, {theme.footnoteSize(), 10},
        {theme.captionSize(), 10},
    };
    for (const auto &[actual, expected] : sizes)
        EXPECT_EQ(actual, expected);
    EXPECT_FALSE(Theme::monospaceFamily().isEmpty());
}

// The ink a text leaves on white in the application's font at the body size and that weight.
qint64 inkOf(const QString &text, int weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(Theme::shared()->bodySize());
    font.setWeight(QFont::Weight(weight));
    QImage image(240, 40, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The point is the baseline, not the top left corner: 28 of the 40 rows leave 12 below it for
    // descenders.
    painter.drawText(QPointF(4, 28), text);
    painter.end();
    qint64 ink = 0;
    // White is 255 and adds nothing, black is 0 and adds 255, and antialiased greys add their
    // share, so thicker strokes give a larger sum.
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            ink += 255 - line[x];
    }
    return ink;
}

// Semibold text stands out from regular text in either language, in every script it holds: the
// Chinese font has one face, which is drawn emboldened, and a title mixing Chinese and Latin
// letters ("阿里云 OSS") shows both parts heavier than the body text around it.
TEST_F(ThemeTest, SemiboldTextIsHeavierThanRegularInEveryScript)
{
    Theme &theme = *Theme::shared();
    const struct
    {
        AppLanguage language;
        QString text;
    } cases[] = {
        {AppLanguage::en, QStringLiteral("Storage Locations")},
        {AppLanguage::zhHans, QStringLiteral("存储位置")},
        {AppLanguage::zhHans, QStringLiteral("阿里云")},
        {AppLanguage::zhHans, QStringLiteral("OSS")},
    };
    QSignalSpy weightsChanged(&theme, &Theme::weightsChanged);
    for (const auto &[language, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        // Must come before the drawing, since inkOf() and semiboldWeight() read the shared state
        // afresh.
        theme.setLanguage(language);
        EXPECT_EQ(theme.headlineWeight(), theme.semiboldWeight());
        // Both amounts come from the same text, so its length cancels out. With 10000 units of ink
        // in regular weight, semibold must leave more than 11500.
        const double heavier = double(inkOf(text, theme.semiboldWeight())) / double(inkOf(text, QFont::Normal));
        EXPECT_GT(heavier, 1.15);
    }
    theme.setLanguage(AppLanguage::en);
    // The cases set English, Chinese three times, then English again; setting a language already
    // in force must send nothing.
    EXPECT_EQ(weightsChanged.count(), 2); // to Chinese and back
}

// Counts and times do not shift as their digits change: whatever the text font, the family
// chosen for them draws every digit at one width, and a font whose digits already are keeps it.
TEST_F(ThemeTest, TheDigitsFamilyDrawsEveryDigitAtOneWidth)
{
    const auto digitsOfOneWidth = [](const QString &family) {
        QFont font(family);
        // Measured at four times the real size, 44 pixels instead of 11, so small differences
        // between digits are less easily lost in rounding.
        font.setPixelSize(Theme::shared()->subheadlineSize() * 4);
        const QFontMetricsF metrics(font);
        for (char digit = '1'; digit <= '9'; ++digit) {
            if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), metrics.horizontalAdvance(QLatin1Char('0'))))
                return false;
        }
        return true;
    };
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    for (const QString &family : families) {
        SCOPED_TRACE(family.toStdString());
        const QString chosen = Theme::digitsFamily(QFont(family));
        EXPECT_TRUE(digitsOfOneWidth(chosen)) << chosen.toStdString();
        // QFontInfo gives the family really used, which can differ from the requested one when Qt
        // substitutes a font, so the comparison is with that name.
        if (digitsOfOneWidth(QFontInfo(QFont(family)).family())) {
            EXPECT_EQ(chosen, QFontInfo(QFont(family)).family());
        }
    }
    EXPECT_TRUE(digitsOfOneWidth(Theme::digitsFamily()));
}

TEST_F(ThemeTest, AlphaMultipliesTheColoursOwnOpacity)
{
    EXPECT_NEAR(Theme::alpha(QColor(255, 0, 0), 0.08).alphaF(), 0.08, 0.001);
    EXPECT_EQ(Theme::alpha(QColor(255, 0, 0), 0.08).red(), 255);
    QColor halfBlack(Qt::black);
    halfBlack.setAlphaF(0.5f);
    // 0.5 times 0.1 gives 0.05; setting the opacity instead of multiplying it would give 0.1.
    EXPECT_NEAR(Theme::alpha(halfBlack, 0.1).alphaF(), 0.05, 0.005);
    // A product above 1 is capped at full opacity.
    EXPECT_EQ(Theme::alpha(Qt::blue, 1.5).alpha(), 255);
}

TEST_F(ThemeTest, ButtonLabelsShowALiteralAmpersand)
{
    // Qt takes a single ampersand in a button label as the mark of a shortcut letter and draws a
    // doubled one as a plain ampersand.
    EXPECT_EQ(Theme::buttonText(QStringLiteral("Warnings & Errors")), QStringLiteral("Warnings && Errors"));
    EXPECT_EQ(Theme::buttonText(QStringLiteral("Done")), QStringLiteral("Done"));
}

TEST(SymbolImageProviderTest, EverySymbolRendersInItsColourAndSize)
{
    const QStringList symbols = QDir(QStringLiteral(":/Halvet/Views/Style/Symbols")).entryList({QStringLiteral("*.svg")});
    // Without this check an empty resource folder would let the loop pass with nothing tested.
    ASSERT_FALSE(symbols.isEmpty());
    for (QString symbol : symbols) {
        symbol.chop(4);
        SCOPED_TRACE(symbol.toStdString());
        EXPECT_TRUE(SymbolImageProvider::hasSymbol(symbol));
        const QImage image = SymbolImageProvider::render(symbol, QColor(255, 59, 48), QSize(48, 48));
        ASSERT_EQ(image.size(), QSize(48, 48));
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Antialiased edge pixels are partly transparent and their colour may be rounded,
                // so the exact comparison is kept to opaque ones.
                if (pixel.alpha() == 255) {
                    ++painted;
                    EXPECT_EQ(pixel.rgb(), QColor(255, 59, 48).rgb());
                }
            }
        // 2304 / 20 is 115 in whole numbers, so at least 116 opaque pixels are needed, about a
        // twentieth of the image.
        EXPECT_GT(painted, 48 * 48 / 20);
    }
}

TEST(SymbolImageProviderTest, SourcesCarryNameAndColourAndUnknownNamesGiveNoImage)
{
    EXPECT_EQ(SymbolImageProvider::source(QStringLiteral("gearshape"), QColor(0, 122, 255)),
              QStringLiteral("image://symbol/gearshape/ff007aff"));
    SymbolImageProvider provider;
    QSize size;
    const QImage image = provider.requestImage(QStringLiteral("xmark/80ff0000"), &size, QSize(20, 20));
    EXPECT_EQ(size, QSize(20, 20));
    EXPECT_FALSE(image.isNull());
    // Names must match exactly, including case. Joined to the symbol folder as a path, the second
    // one would lead back to an existing symbol.
    for (const char *name : {"no.such.symbol", "../Symbols/xmark", "", "XMARK"})
        EXPECT_FALSE(SymbolImageProvider::hasSymbol(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(SymbolImageProvider::render(QStringLiteral("../Symbols/xmark"), Qt::red, QSize(8, 8)).isNull());
}

} // namespace
} // namespace halvet
