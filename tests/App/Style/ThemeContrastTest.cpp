#include "Support/Views/ScreenshotCatalog.h"
#include "Views/Components/ProviderBadgeViewState.h"
#include "Views/Style/Theme.h"

#include <QHash>
#include <QImage>
#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <cmath>
#include <optional>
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

// The rows and cards whose colours change with their state, read off the real screens: each text
// in the colour and at the opacity its item draws it, on the backdrop the picture shows behind it
// (the row's selection fill, a card's tint, all of it faded with a dimmed row).

// The opacity an item is drawn at: its own times that of every item it lies in.
qreal drawnOpacity(const QQuickItem *item)
{
    qreal opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

// The colour most of the picture's pixels in `rect` have: behind a line of text, its backdrop.
QColor backdropIn(const QImage &picture, const QRectF &rect)
{
    const QRect area = rect.toAlignedRect().intersected(picture.rect());
    QHash<QRgb, int> counts;
    QRgb common = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y) | 0xff000000u;
            if (++counts[pixel] > counts.value(common))
                common = pixel;
        }
    }
    return QColor::fromRgb(common);
}

enum class RowState { plain, selected, dimmed };

// A text of a row of either sidebar, of the snapshot list, of a destination card or a step pill
// of the wizard, as drawn.
struct DrawnText
{
    QString picture;
    QString row; // "sidebar row", "settings page", "snapshot row", "step pill" or "destination card"
    RowState state;
    QString text;
    QColor ink;
    QColor backdrop;
};

struct Row
{
    QString kind;
    RowState state;
};

// The item as a row or a card whose colours follow its state, if it is one.
std::optional<Row> rowOf(const QQuickItem *item)
{
    const QByteArray type = item->metaObject()->className();
    if (type.startsWith("SidebarRow")) {
        const QVariantMap row = item->property("row").toMap();
        return Row{QStringLiteral("sidebar row"), row.value(QStringLiteral("selected")).toBool()       ? RowState::selected
                                                  : row.value(QStringLiteral("opacity")).toReal() < 1 ? RowState::dimmed
                                                                                                       : RowState::plain};
    }
    if (item->objectName().startsWith(QStringLiteral("page-")) && item->parentItem()) {
        const bool selected = item->parentItem()->property("modelData").toMap().value(QStringLiteral("selected")).toBool();
        return Row{QStringLiteral("settings page"), selected ? RowState::selected : RowState::plain};
    }
    if (type.startsWith("ListRow") && item->property("snapshotID").isValid())
        return Row{QStringLiteral("snapshot row"), item->property("selected").toBool() ? RowState::selected : RowState::plain};
    if (item->objectName().startsWith(QStringLiteral("stepPill"))) {
        const QVariantMap pill = item->property("modelData").toMap();
        return Row{QStringLiteral("step pill"), pill.value(QStringLiteral("current")).toBool()      ? RowState::selected
                                                : !pill.value(QStringLiteral("reachable")).toBool() ? RowState::dimmed
                                                                                                    : RowState::plain};
    }
    if (type.startsWith("PlanDetailDestinationCard")) {
        const bool dimmed = item->property("card").toMap().value(QStringLiteral("opacity")).toReal() < 1;
        return Row{QStringLiteral("destination card"), dimmed ? RowState::dimmed : RowState::plain};
    }
    return std::nullopt;
}

// Whether all of the item's box (in the picture's pixels) is in the picture, cut by no view it
// scrolls in.
bool shownWhole(const QQuickItem *item, const QRectF &box, const QImage &picture)
{
    const qreal scale = picture.devicePixelRatio();
    QRectF shown = box.intersected(QRectF(picture.rect()));
    for (const QQuickItem *outer = item->parentItem(); outer; outer = outer->parentItem()) {
        if (outer->clip()) {
            const QRectF clip = outer->mapRectToScene(outer->boundingRect());
            shown = shown.intersected(QRectF(clip.topLeft() * scale, clip.size() * scale));
        }
    }
    return shown == box;
}

void collectTexts(QQuickItem *item, const QImage &picture, const DrawnText &row, QList<DrawnText> &texts)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    // A status dot is read by its outline, or its fill where it has none, against the row's fill
    // around it (the dot's box widened by its own size).
    if (item->objectName() == QStringLiteral("statusDot")) {
        const qreal scale = picture.devicePixelRatio();
        const QRectF scene = item->mapRectToScene(item->boundingRect());
        const QRectF around = scene.adjusted(-scene.width(), -scene.height(), scene.width(), scene.height());
        DrawnText drawn = row;
        drawn.text = QStringLiteral("(status dot)");
        drawn.backdrop = backdropIn(picture, QRectF(around.topLeft() * scale, around.size() * scale));
        const bool ringed = item->property("border").value<QObject *>()->property("width").toReal() > 0;
        const QColor edge = ringed ? item->property("border").value<QObject *>()->property("color").value<QColor>()
                                   : item->property("color").value<QColor>();
        drawn.ink = ThemePalette::opaque(Theme::alpha(edge, drawnOpacity(item)), drawn.backdrop);
        texts.append(drawn);
    }
    if (item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty()) {
        const qreal scale = picture.devicePixelRatio();
        const QRectF scene = item->mapRectToScene(item->boundingRect());
        const QRectF box(scene.topLeft() * scale, scene.size() * scale);
        if (!shownWhole(item, box, picture))
            return;
        DrawnText drawn = row;
        drawn.text = item->property("text").toString();
        drawn.backdrop = backdropIn(picture, box);
        const QColor color = item->property("color").value<QColor>();
        drawn.ink = ThemePalette::opaque(Theme::alpha(color, drawnOpacity(item)), drawn.backdrop);
        texts.append(drawn);
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectTexts(child, picture, row, texts);
}

// What a picture is read for: the rows and cards drawn chosen or dimmed, or the status pills.
enum class Reading { markedRows, statusPills };

void collectRows(QQuickItem *item, const QImage &picture, const QString &pictureName, Reading reading, QList<DrawnText> &texts)
{
    if (!item->isVisible())
        return;
    if (reading == Reading::statusPills) {
        if (QByteArray(item->metaObject()->className()).startsWith("StatusPill")) {
            const std::optional<Row> card = [&]() -> std::optional<Row> {
                for (const QQuickItem *outer = item->parentItem(); outer; outer = outer->parentItem())
                    if (std::optional<Row> row = rowOf(outer))
                        return row;
                return std::nullopt;
            }();
            collectTexts(item, picture, {pictureName, QStringLiteral("status pill"), card ? card->state : RowState::plain, {}, {}, {}},
                         texts);
            return;
        }
    } else if (const std::optional<Row> row = rowOf(item)) {
        if (row->state != RowState::plain)
            collectTexts(item, picture, {pictureName, row->kind, row->state, {}, {}, {}}, texts);
        return;
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectRows(child, picture, pictureName, reading, texts);
}

// The texts of the rows and cards, or of the status pills, in the named pictures of the
// screenshot catalogue.
QList<DrawnText> drawnTexts(const QStringList &pictures, AppAppearance appearance, Reading reading = Reading::markedRows)
{
    QList<DrawnText> texts;
    QString picture;
    test::ScreenshotCatalog::setWindowInspector([&](QQuickWindow *window) {
        collectRows(window->contentItem(), window->grabWindow(), picture, reading, texts);
    });
    for (const test::ScreenshotEntry &entry : test::ScreenshotCatalog::entries()) {
        if (!pictures.contains(entry.name))
            continue;
        picture = entry.name;
        test::ViewHarness harness(AppLanguage::en, appearance);
        EXPECT_FALSE(entry.capture(harness).isNull()) << entry.name.toStdString() << " was not pictured";
    }
    test::ScreenshotCatalog::setWindowInspector({});
    return texts;
}

TEST_P(ThemeContrastTest, EveryTextOfAChosenOrDimmedRowReads)
{
    // The main window with a chosen plan, then a chosen location; a location whose disk is not
    // connected, dimmed in the sidebar and as a destination card of the plan; the settings window
    // with its chosen page; the snapshot browser with its chosen snapshot; the wizard's first
    // step, the later ones not yet reachable.
    const QStringList pictures{QStringLiteral("main-window"), QStringLiteral("main-window-location"),
                               QStringLiteral("settings-window"), QStringLiteral("browser-folder"),
                               QStringLiteral("onboarding-location")};
    const QList<DrawnText> texts = drawnTexts(pictures, GetParam());
    QSet<QString> shown;
    QSet<QRgb> selectionFills;
    for (const DrawnText &drawn : texts) {
        // A symbol, not a text: 3:1 as a control's outline.
        const double minimum = drawn.text == QStringLiteral("(status dot)") ? 3.0 : 4.5;
        EXPECT_GE(contrast(drawn.ink, drawn.backdrop), minimum)
            << rawValue(GetParam()).toStdString() << ", " << drawn.picture.toStdString() << ", "
            << drawn.row.toStdString() << ": \"" << drawn.text.toStdString() << "\" in " << drawn.ink.name().toStdString()
            << " on " << drawn.backdrop.name().toStdString() << " reads at " << contrast(drawn.ink, drawn.backdrop) << ":1";
        if (drawn.state == RowState::selected) {
            shown.insert(drawn.picture + QStringLiteral(": chosen ") + drawn.row);
            if (drawn.row == QStringLiteral("sidebar row") || drawn.row == QStringLiteral("settings page"))
                selectionFills.insert(drawn.backdrop.rgb());
        } else if (drawn.state == RowState::dimmed) {
            shown.insert(drawn.picture + QStringLiteral(": dimmed ") + drawn.row);
        }
    }
    // The pictures show what they were chosen for.
    for (const char *expected : {"main-window: chosen sidebar row", "main-window: dimmed sidebar row",
                                 "main-window: dimmed destination card", "main-window-location: chosen sidebar row",
                                 "settings-window: chosen settings page", "browser-folder: chosen snapshot row",
                                 "onboarding-location: chosen step pill", "onboarding-location: dimmed step pill"})
        EXPECT_TRUE(shown.contains(QString::fromLatin1(expected))) << expected;
    // The chosen location's status dot was read.
    EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(), [](const DrawnText &drawn) {
        return drawn.picture == QStringLiteral("main-window-location") && drawn.text == QStringLiteral("(status dot)");
    }));
    // Both sidebars mark the chosen row in one colour.
    EXPECT_EQ(selectionFills.size(), 1);
}

// A status pill is its state's colour on a capsule tinted with that colour, and most of them lie in
// a card whose own fill is under the tint: the text reads at 4.5:1 on what the picture shows
// behind it, on the pages, in the cards of the plan page and the plan editor, and as the "Diff"
// tag of a version in the snapshot browser's history, light and dark.
TEST_P(ThemeContrastTest, EveryStatusPillReads)
{
    const QStringList pictures{QStringLiteral("main-window"),
                               QStringLiteral("plan-page"),
                               QStringLiteral("plan-page-running"),
                               QStringLiteral("plan-page-credentials-error"),
                               QStringLiteral("plan-page-lock-error"),
                               QStringLiteral("plan-editor-destinations"),
                               QStringLiteral("location-page"),
                               QStringLiteral("location-page-unmounted"),
                               QStringLiteral("location-page-credentials"),
                               QStringLiteral("location-page-error"),
                               QStringLiteral("location-page-not-answering"),
                               QStringLiteral("browser-folder")};
    const QList<DrawnText> texts = drawnTexts(pictures, GetParam(), Reading::statusPills);
    QSet<QString> inks;
    bool inPlanCard = false;
    bool diffTag = false;
    for (const DrawnText &drawn : texts) {
        EXPECT_GE(contrast(drawn.ink, drawn.backdrop), 4.5)
            << rawValue(GetParam()).toStdString() << ", " << drawn.picture.toStdString() << ": \"" << drawn.text.toStdString()
            << "\" in " << drawn.ink.name().toStdString() << " on " << drawn.backdrop.name().toStdString() << " reads at "
            << contrast(drawn.ink, drawn.backdrop) << ":1";
        inks.insert(drawn.ink.name());
        inPlanCard = inPlanCard || drawn.picture.startsWith(QStringLiteral("plan-page"));
        diffTag = diffTag || (drawn.picture == QStringLiteral("browser-folder") && drawn.text == QStringLiteral("Diff"));
    }
    // The pictures show pills of several states, some in the plan page's destination cards.
    EXPECT_GE(inks.size(), 3);
    EXPECT_TRUE(inPlanCard);
    EXPECT_TRUE(diffTag);
}

// In the dark appearance each provider's symbol stands off its tile (the provider's colour at
// 15 % over the background the badge sits on) at 3:1, as any symbol that tells something apart.
// The light appearance draws the providers' own brand colours.
TEST(ProviderBadgeContrastTest, EveryProviderSymbolStandsOffItsTileInTheDark)
{
    Theme::shared()->setAppearance(AppAppearance::dark);
    for (const StorageProviderPreset preset : allStorageProviderPresets()) {
        const QColor tint = ProviderBadgeViewState::tint(preset);
        for (const char *background : {"windowBackground", "sidebarBackground", "controlBackground"}) {
            const QColor tile = ThemePalette::opaque(Theme::alpha(tint, 0.15), themeColor(background));
            EXPECT_GE(contrast(tint, tile), 3.0) << rawValue(preset).toStdString() << " on " << background << " reads at "
                                                 << contrast(tint, tile) << ":1";
        }
    }
    Theme::shared()->setAppearance(AppAppearance::system);
}

} // namespace
} // namespace halvet
