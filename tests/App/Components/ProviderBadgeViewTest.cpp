/*
 * Checks how a storage provider's badge gets its look. Static functions map a preset to a symbol
 * and a tint, and a size to a side, corner radius and symbol size; the state object takes raw
 * strings from QML and replaces unknown ones with defaults. The last test loads real badges and
 * measures them. Some tints come from the shared theme, so the test that changes its appearance
 * sets it back.
 */
#include "Support/Views/ViewHarness.h"
#include "Views/Components/ProviderBadgeViewState.h"
#include "Views/Style/SymbolImageProvider.h"
#include "Views/Style/Theme.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using P = StorageProviderPreset;
using Size = ProviderBadgeViewState::Size;

TEST(ProviderBadgeViewStateTest, SymbolAndTintByPreset)
{
    Theme::shared()->setAppearance(AppAppearance::light);
    // Runs over the full preset list, so a newly added preset without a drawable symbol or with a
    // translucent tint fails here by name.
    for (P preset : allStorageProviderPresets()) {
        SCOPED_TRACE(rawValue(preset).toStdString());
        EXPECT_TRUE(SymbolImageProvider::hasSymbol(ProviderBadgeViewState::symbol(preset)));
        EXPECT_EQ(ProviderBadgeViewState::tint(preset).alphaF(), 1.0);
    }
    // Two pairs share a symbol; only R2 and COS differ, by colour.
    EXPECT_EQ(ProviderBadgeViewState::symbol(P::cloudflareR2), ProviderBadgeViewState::symbol(P::tencentCOS));
    EXPECT_NE(ProviderBadgeViewState::tint(P::cloudflareR2), ProviderBadgeViewState::tint(P::tencentCOS));
    EXPECT_EQ(ProviderBadgeViewState::symbol(P::rustFS), ProviderBadgeViewState::symbol(P::customS3));
    EXPECT_EQ(ProviderBadgeViewState::tint(P::rustFS), ProviderBadgeViewState::tint(P::customS3));
    EXPECT_EQ(ProviderBadgeViewState::tint(P::awsS3), QColor::fromRgbF(1.0f, 0.6f, 0.0f));

    // The local and SFTP tints are system colours and follow the appearance.
    EXPECT_EQ(ProviderBadgeViewState::tint(P::local), Theme::shared()->green());
    EXPECT_EQ(ProviderBadgeViewState::tint(P::sftp), Theme::shared()->cyan());
    // Kept before the switch, because the theme returns a different cyan once it is dark.
    const QColor lightCyan = Theme::shared()->cyan();
    Theme::shared()->setAppearance(AppAppearance::dark);
    EXPECT_NE(ProviderBadgeViewState::tint(P::sftp), lightCyan);
    // The theme is shared by the whole process; leaving it dark would affect tests that run later.
    Theme::shared()->setAppearance(AppAppearance::system);
}

TEST(ProviderBadgeViewStateTest, SizesAndUnknownTexts)
{
    // Each row is size, side, corner radius and symbol size. The symbol sizes are read from the
    // theme, so the badge has to follow its text scale rather than fixed numbers.
    const std::tuple<Size, int, int, int> sizes[] = {
        {Size::small, 26, 7, Theme::shared()->captionSize()},
        {Size::medium, 32, 8, Theme::shared()->calloutSize()},
        {Size::large, 44, 11, Theme::shared()->title3Size()},
    };
    for (const auto &[size, side, radius, font] : sizes) {
        EXPECT_EQ(ProviderBadgeViewState::side(size), side);
        EXPECT_EQ(ProviderBadgeViewState::cornerRadius(size), radius);
        EXPECT_EQ(ProviderBadgeViewState::symbolSize(size), font);
    }
    ProviderBadgeViewState state;
    state.setSizeRaw(QStringLiteral("huge"));
    // An unknown size falls back to small, and the raw value read back is the one in effect, not
    // the one passed in.
    EXPECT_EQ(state.sizeRaw(), QStringLiteral("small"));
    state.setPresetRaw(QStringLiteral("sftp"));
    EXPECT_EQ(state.symbol(), QStringLiteral("server.rack"));
    state.setPresetRaw(QStringLiteral("nonsense"));
    // The preset was sftp just before, so this shows that an unknown name leads to custom_s3
    // instead of leaving the former preset in place.
    EXPECT_EQ(state.presetRaw(), QStringLiteral("custom_s3"));
}

TEST(ProviderBadgeViewTest, ALargeBadgeMeasures44PointsWhateverTheSymbol)
{
    for (const auto &variant : test::ViewHarness::allVariants()) {
        SCOPED_TRACE(variant.name().toStdString());
        test::ViewHarness harness(variant.language, variant.appearance);
        // The three large badges carry different symbols, whose own shapes could stretch or shrink
        // them inside the row; the medium one shows that the size property is what decides.
        QQuickWindow *window = harness.loadWindowFromText(R"(
AppWindow {
    width: 400; height: 100
    Row {
        spacing: 6
        ProviderBadgeView { objectName: "local"; preset: "local"; size: "large" }
        ProviderBadgeView { objectName: "aws_s3"; preset: "aws_s3"; size: "large" }
        ProviderBadgeView { objectName: "sftp"; preset: "sftp"; size: "large" }
        ProviderBadgeView { objectName: "r2"; preset: "cloudflare_r2"; size: "medium" }
    }
}
)");
        ASSERT_TRUE(harness.show(window));
        for (const char *name : {"local", "aws_s3", "sftp"}) {
            auto *badge = window->findChild<QQuickItem *>(QString::fromUtf8(name));
            ASSERT_NE(badge, nullptr);
            EXPECT_EQ(badge->width(), 44);
            EXPECT_EQ(badge->height(), 44);
        }
        // Matches the side of 32 listed for medium above, this time measured on the loaded item.
        EXPECT_EQ(window->findChild<QQuickItem *>(QStringLiteral("r2"))->width(), 32);
    }
}

} // namespace
} // namespace halvet
