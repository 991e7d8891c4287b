#include "Views/Style/Theme.h"

#include <QMetaProperty>
#include <QSet>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace halvet {
namespace {

// WCAG's relative luminance of an opaque colour.
double luminance(const QColor &color)
{
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor themeColor(const char *name)
{
    const QVariant value = Theme::shared()->property(name);
    EXPECT_TRUE(value.isValid()) << name;
    return value.value<QColor>();
}

// A surface a colour is drawn on: a background of the theme, optionally under a translucent layer
// of another colour (a card's fill, a status colour's own tint).
struct Surface
{
    const char *background;
    const char *layer = nullptr; // nullptr: the background alone; "self": the foreground itself
    qreal layerOpacity = 0;
};

QColor surfaceColor(const Surface &surface, const char *foreground)
{
    const QColor background = themeColor(surface.background);
    if (!surface.layer)
        return background;
    const QColor layer = themeColor(qstrcmp(surface.layer, "self") == 0 ? foreground : surface.layer);
    return ThemePalette::opaque(Theme::alpha(layer, surface.layerOpacity), background);
}

struct ContrastRule
{
    std::vector<const char *> foregrounds;
    std::vector<Surface> surfaces;
    double minimum;
};

// Where each colour is read: text and status colours on every background of the screens, on a
// card and on a capsule tinted with the colour itself; button texts on the button fills; control
// outlines and the accent fill (a switch that is on) against the backgrounds they sit on.
const std::vector<Surface> pageSurfaces = {
    {"windowBackground"},
    {"sidebarBackground"},
    {"controlBackground"},
    {"textBackground"},
    {"windowBackground", "primary", 0.08},
    {"windowBackground", "self", 0.15},
    {"controlBackground", "self", 0.15},
};

const std::vector<ContrastRule> &rules()
{
    static const std::vector<ContrastRule> table = {
        {{"primary", "secondary", "tertiary", "accent", "blue", "green", "orange", "red", "yellow", "purple", "pink",
          "teal", "cyan", "indigo", "gray"},
         pageSurfaces,
         4.5},
        {{"primary", "red"}, {{"buttonFill"}}, 4.5},
        {{"accentForeground"}, {{"accentFill"}, {"destructiveFill"}}, 4.5},
        {{"controlBorder", "accentFill"},
         {{"windowBackground"}, {"sidebarBackground"}, {"controlBackground"}, {"textBackground"}},
         3.0},
    };
    return table;
}

// Colours that are only drawn behind others, or only decorate (a divider line).
const QSet<QString> backgroundsAndDecorations = {
    "windowBackground", "sidebarBackground", "controlBackground", "textBackground", "buttonFill", "destructiveFill",
    "separator",
};

class ThemeContrastTest : public ::testing::TestWithParam<AppAppearance>
{
protected:
    void SetUp() override { Theme::shared()->setAppearance(GetParam()); }
    void TearDown() override { Theme::shared()->setAppearance(AppAppearance::system); }
};

TEST_P(ThemeContrastTest, EveryColourReadsOnItsBackgrounds)
{
    for (const ContrastRule &rule : rules()) {
        for (const char *foreground : rule.foregrounds) {
            for (const Surface &surface : rule.surfaces) {
                const QColor background = surfaceColor(surface, foreground);
                const QColor ink = ThemePalette::opaque(themeColor(foreground), background);
                EXPECT_GE(contrast(ink, background), rule.minimum)
                    << rawValue(GetParam()).toStdString() << ": " << foreground << " on " << surface.background
                    << (surface.layer ? std::string(" under ") + surface.layer : std::string()) << " reads at "
                    << contrast(ink, background) << ":1";
            }
        }
    }
}

TEST_P(ThemeContrastTest, EveryColourOfTheThemeHasAContrastRule)
{
    QSet<QString> ruled = backgroundsAndDecorations;
    for (const ContrastRule &rule : rules())
        for (const char *foreground : rule.foregrounds)
            ruled.insert(QString::fromLatin1(foreground));
    const QMetaObject &meta = Theme::staticMetaObject;
    for (int index = meta.propertyOffset(); index < meta.propertyCount(); ++index) {
        const QMetaProperty property = meta.property(index);
        if (property.metaType() != QMetaType::fromType<QColor>())
            continue;
        EXPECT_TRUE(ruled.contains(QString::fromLatin1(property.name())))
            << property.name() << " has no place in the contrast table";
    }
}

INSTANTIATE_TEST_SUITE_P(Appearances, ThemeContrastTest, ::testing::Values(AppAppearance::light, AppAppearance::dark),
                         [](const auto &info) { return rawValue(info.param).toStdString(); });

} // namespace
} // namespace halvet
