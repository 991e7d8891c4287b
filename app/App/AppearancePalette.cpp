/*
 * Maps an appearance choice to a fixed Qt palette. Light and dark each build a fresh palette from
 * constant colours, while system yields no palette, so a caller has to handle the empty result.
 */
#include "AppearancePalette.h"

#include <QColor>

namespace halvet {

std::optional<QPalette> AppearancePalette::forAppearance(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::system:
        return std::nullopt;
    case AppAppearance::light:
        return light();
    case AppAppearance::dark:
        return dark();
    }
    // Reached only by a value outside the three cases, which is then treated like system.
    return std::nullopt;
}

QPalette AppearancePalette::light()
{
    // Qt derives a whole palette from this one colour, so roles not set below, such as the bevel
    // shades, still match the grey.
    QPalette palette(QColor(0xef, 0xef, 0xef));
    palette.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xf7, 0xf7, 0xf7));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Button, QColor(0xef, 0xef, 0xef));
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
    return palette;
}

QPalette AppearancePalette::dark()
{
    QPalette palette(QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(0x25, 0x25, 0x25));
    palette.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    // The two-argument calls above write a role into all colour groups, disabled included. These
    // three narrow it to the disabled group, so they must come after them, or white would
    // overwrite the grey.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    return palette;
}

} // namespace halvet
