/*
 * Defines the light and dark colour sets and derives from either one the colours of a sidebar row
 * and a QPalette for the standard controls. Text colours are stored as translucent black or white,
 * so they adapt to what lies behind them. For the QPalette they are flattened to opaque colours,
 * each over the background its role is drawn on.
 */
#include "ThemePalette.h"

namespace halvet {

namespace {

// Replaces the colour's alpha, whatever it was, where Theme::alpha multiplies it.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

QColor ThemePalette::opaque(const QColor &color, const QColor &background)
{
    // Mixes each channel by the alpha: black at 0.85 over white gives 0.15, a grey of about 38 of
    // 255. The background's own alpha is ignored.
    const qreal a = color.alphaF();
    return QColor::fromRgbF(float(color.redF() * a + background.redF() * (1 - a)),
                            float(color.greenF() * a + background.greenF() * (1 - a)),
                            float(color.blueF() * a + background.blueF() * (1 - a)));
}

ThemePalette::SidebarRowColors ThemePalette::sidebarRow(bool selected) const
{
    // The values fill background, title and subtitle in that order.
    if (selected)
        return {selectionFill, accentForeground, withAlpha(accentForeground, 0.85)};
    return {QColor(Qt::transparent), primary, secondary};
}

QPalette ThemePalette::controlPalette(bool dark) const
{
    const QColor text = opaque(primary, controlBackground);
    // This shade and the alternate base are not fields of the struct, so `dark` must match the set
    // the method is called on; Theme passes its own flag.
    const QColor button = dark ? QColor(80, 80, 82) : QColor(252, 252, 252);
    // Qt works out the roles not set below, such as Light, Mid and Dark, from these two colours.
    QPalette palette(button, windowBackground);
    palette.setColor(QPalette::Window, windowBackground);
    palette.setColor(QPalette::WindowText, opaque(primary, windowBackground));
    palette.setColor(QPalette::Base, textBackground);
    palette.setColor(QPalette::AlternateBase, dark ? QColor(38, 38, 40) : QColor(244, 245, 245));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::PlaceholderText, opaque(tertiary, textBackground));
    palette.setColor(QPalette::ToolTipBase, controlBackground);
    palette.setColor(QPalette::ToolTipText, text);
    // These come last because setColor without a group writes all groups and would overwrite them.
    // Each is mixed over its own background: in the light set, tertiary gives about 112 on the
    // white text background and 111 on the button.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, opaque(tertiary, windowBackground));
    palette.setColor(QPalette::Disabled, QPalette::Text, opaque(tertiary, textBackground));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, opaque(tertiary, button));
    return palette;
}

ThemePalette ThemePalette::light()
{
    // Every field starts as an invalid QColor, so a field added to the struct needs a value both
    // here and in dark().
    ThemePalette palette;
    palette.accent = QColor(24, 96, 184);
    palette.blue = QColor(24, 96, 184);
    palette.green = QColor(26, 111, 72);
    palette.orange = QColor(162, 68, 0);
    palette.red = QColor(188, 23, 30);
    palette.yellow = QColor(126, 91, 5);
    palette.purple = QColor(141, 63, 168);
    palette.pink = QColor(168, 52, 103);
    palette.teal = QColor(24, 106, 121);
    palette.cyan = QColor(19, 105, 134);
    palette.indigo = QColor(74, 74, 208);
    palette.gray = QColor(98, 97, 101);
    palette.primary = withAlpha(Qt::black, 0.85);
    palette.secondary = withAlpha(Qt::black, 0.62);
    palette.tertiary = withAlpha(Qt::black, 0.56);
    palette.windowBackground = QColor(246, 246, 246);
    palette.sidebarBackground = QColor(235, 235, 237);
    palette.controlBackground = Qt::white;
    palette.textBackground = Qt::white;
    palette.separator = withAlpha(Qt::black, 0.1);
    palette.accentFill = QColor(28, 113, 216);
    palette.accentForeground = Qt::white;
    palette.selectionFill = QColor(26, 95, 180);
    // Stronger than secondary to make up for the dimming: at 78 % opacity 0.72 still leaves about
    // 0.56, the strength of tertiary, while 0.62 would fall to about 0.48.
    palette.dimmedSecondary = withAlpha(Qt::black, 0.72);
    palette.destructiveFill = QColor(192, 28, 40);
    palette.buttonFill = Qt::white;
    palette.controlBorder = withAlpha(Qt::black, 0.45);
    return palette;
}

ThemePalette ThemePalette::dark()
{
    ThemePalette palette;
    palette.accent = QColor(120, 174, 237);
    palette.blue = QColor(120, 174, 237);
    palette.green = QColor(143, 240, 164);
    palette.orange = QColor(255, 163, 72);
    palette.red = QColor(255, 134, 114);
    palette.yellow = QColor(248, 228, 92);
    palette.purple = QColor(220, 138, 221);
    palette.pink = QColor(240, 140, 180);
    palette.teal = QColor(89, 190, 205);
    palette.cyan = QColor(100, 200, 235);
    palette.indigo = QColor(160, 160, 240);
    palette.gray = QColor(162, 161, 165);
    palette.primary = withAlpha(Qt::white, 0.87);
    palette.secondary = withAlpha(Qt::white, 0.65);
    palette.tertiary = withAlpha(Qt::white, 0.6);
    palette.windowBackground = QColor(36, 36, 36);
    palette.sidebarBackground = QColor(40, 40, 42);
    palette.controlBackground = QColor(30, 30, 30);
    palette.textBackground = QColor(30, 30, 30);
    palette.separator = withAlpha(Qt::white, 0.1);
    // The fills keep their light values because the text on them is white in both sets; the accent
    // itself is lighter here, as it is drawn on dark backgrounds.
    palette.accentFill = QColor(28, 113, 216);
    palette.accentForeground = Qt::white;
    palette.selectionFill = QColor(26, 95, 180);
    // Copies secondary, so it has to stay below the line that sets it.
    palette.dimmedSecondary = palette.secondary;
    palette.destructiveFill = QColor(192, 28, 40);
    palette.buttonFill = QColor(58, 58, 60);
    palette.controlBorder = withAlpha(Qt::white, 0.4);
    return palette;
}

} // namespace halvet
