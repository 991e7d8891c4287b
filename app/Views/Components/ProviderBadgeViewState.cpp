/*
 * Turns a storage preset and a size name into the symbol name, colour and measurements a badge is
 * drawn with. The text setters parse their input into two stored enum values, and the getters work
 * everything else out from those two on each read through static look-ups. A single `changed`
 * signal serves all properties, so an edit of either value makes bindings read all of them again.
 */
#include "ProviderBadgeViewState.h"

#include "Views/Style/Theme.h"

namespace halvet {

using P = StorageProviderPreset;

ProviderBadgeViewState::ProviderBadgeViewState(QObject *parent)
    : QObject(parent)
{
    // The tint and the symbol size come from the theme on each read and are not stored here, so
    // passing the signal on is enough to refresh them.
    connect(Theme::shared(), &Theme::colorsChanged, this, &ProviderBadgeViewState::changed);
}

QString ProviderBadgeViewState::symbol(StorageProviderPreset preset)
{
    switch (preset) {
    case P::local:
        return QStringLiteral("externaldrive.fill");
    case P::cloudflareR2:
    case P::tencentCOS:
        return QStringLiteral("cloud.fill");
    case P::backblazeB2:
        return QStringLiteral("flame.fill");
    case P::awsS3:
        return QStringLiteral("cube.fill");
    case P::aliyunOSS:
        return QStringLiteral("square.stack.3d.up.fill");
    case P::rustFS:
    case P::customS3:
        return QStringLiteral("cpu.fill");
    case P::sftp:
        return QStringLiteral("server.rack");
    }
    // The switch has no default, so a compiler that checks enum switches can point out a preset
    // without a symbol; a value outside the enum gets an empty name.
    return {};
}

QColor ProviderBadgeViewState::tint(StorageProviderPreset preset)
{
    // The deep brand colours are lifted in the dark appearance so the symbol stands off its tile.
    const bool dark = Theme::shared()->isDark();
    switch (preset) {
    case P::local:
        return Theme::shared()->green();
    case P::cloudflareR2:
        return QColor::fromRgbF(0.95f, 0.50f, 0.13f);
    case P::backblazeB2:
        return dark ? QColor::fromRgbF(0.98f, 0.38f, 0.38f) : QColor::fromRgbF(0.89f, 0.12f, 0.15f);
    case P::awsS3:
        return QColor::fromRgbF(1.00f, 0.60f, 0.00f);
    case P::aliyunOSS:
        return QColor::fromRgbF(1.00f, 0.42f, 0.00f);
    case P::tencentCOS:
        return dark ? QColor::fromRgbF(0.36f, 0.60f, 1.00f) : QColor::fromRgbF(0.00f, 0.32f, 0.85f);
    case P::rustFS:
    case P::customS3:
        return QColor::fromRgbF(0.85f, 0.47f, 0.02f);
    case P::sftp:
        return Theme::shared()->cyan();
    }
    return {};
}

namespace {

// Side and corner radius are fixed numbers, while the symbol size follows the theme's text sizes.
struct SizeMetrics
{
    int side;
    int cornerRadius;
    int symbolSize; // the size's text style
};

SizeMetrics metrics(ProviderBadgeViewState::Size size)
{
    const Theme *theme = Theme::shared();
    switch (size) {
    case ProviderBadgeViewState::Size::medium:
        return {32, 8, theme->calloutSize()};
    case ProviderBadgeViewState::Size::large:
        return {44, 11, theme->title3Size()};
    case ProviderBadgeViewState::Size::small:
        break;
    }
    // The small size leaves the switch to end here, as does a value outside the enum, so there are
    // always usable measurements.
    return {26, 7, theme->captionSize()};
}

} // namespace

int ProviderBadgeViewState::side(Size size)
{
    return metrics(size).side;
}

int ProviderBadgeViewState::cornerRadius(Size size)
{
    return metrics(size).cornerRadius;
}

int ProviderBadgeViewState::symbolSize(Size size)
{
    return metrics(size).symbolSize;
}

QString ProviderBadgeViewState::presetRaw() const
{
    return rawValue(m_preset);
}

void ProviderBadgeViewState::setPresetRaw(const QString &raw)
{
    // Unknown text is stored as the custom S3 preset, so presetRaw() then gives that preset's raw
    // value and not the text written.
    const StorageProviderPreset preset = storageProviderPresetFromRaw(raw).value_or(P::customS3);
    // Comparing after parsing means that a second unknown text in a row emits nothing.
    if (preset == m_preset)
        return;
    m_preset = preset;
    emit changed();
}

QString ProviderBadgeViewState::sizeRaw() const
{
    switch (m_size) {
    case Size::small:
        return QStringLiteral("small");
    case Size::medium:
        return QStringLiteral("medium");
    case Size::large:
        return QStringLiteral("large");
    }
    return {};
}

void ProviderBadgeViewState::setSizeRaw(const QString &raw)
{
    // The match is exact and case-sensitive: "Large" gives small.
    Size size = Size::small;
    if (raw == QLatin1String("medium"))
        size = Size::medium;
    else if (raw == QLatin1String("large"))
        size = Size::large;
    if (size == m_size)
        return;
    m_size = size;
    emit changed();
}

} // namespace halvet
