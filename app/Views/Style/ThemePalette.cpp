#include "ThemePalette.h"

namespace halvet {

namespace {

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QColor opaque(const QColor &color, const QColor &background)
{
    const qreal a = color.alphaF();
    return QColor::fromRgbF(float(color.redF() * a + background.redF() * (1 - a)),
                            float(color.greenF() * a + background.greenF() * (1 - a)),
                            float(color.blueF() * a + background.blueF() * (1 - a)));
}

} // namespace

QPalette ThemePalette::controlPalette(bool dark) const
{
    const QColor text = opaque(primary, controlBackground);
    const QColor button = dark ? QColor(80, 80, 82) : QColor(252, 252, 252);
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
    palette.setColor(QPalette::Disabled, QPalette::WindowText, opaque(tertiary, windowBackground));
    palette.setColor(QPalette::Disabled, QPalette::Text, opaque(tertiary, textBackground));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, opaque(tertiary, button));
    return palette;
}

ThemePalette ThemePalette::light()
{
    ThemePalette palette;
    palette.accent = QColor(0, 122, 255);
    palette.blue = QColor(0, 122, 255);
    palette.green = QColor(40, 205, 65);
    palette.orange = QColor(255, 149, 0);
    palette.red = QColor(255, 59, 48);
    palette.yellow = QColor(255, 204, 0);
    palette.purple = QColor(175, 82, 222);
    palette.pink = QColor(255, 45, 85);
    palette.teal = QColor(89, 173, 196);
    palette.cyan = QColor(50, 173, 230);
    palette.indigo = QColor(88, 86, 214);
    palette.gray = QColor(142, 142, 147);
    palette.primary = withAlpha(Qt::black, 0.85);
    palette.secondary = withAlpha(Qt::black, 0.5);
    palette.tertiary = withAlpha(Qt::black, 0.26);
    palette.windowBackground = QColor(236, 236, 236);
    palette.sidebarBackground = QColor(227, 227, 229);
    palette.controlBackground = Qt::white;
    palette.textBackground = Qt::white;
    palette.separator = withAlpha(Qt::black, 0.1);
    return palette;
}

ThemePalette ThemePalette::dark()
{
    ThemePalette palette;
    palette.accent = QColor(10, 132, 255);
    palette.blue = QColor(10, 132, 255);
    palette.green = QColor(50, 215, 75);
    palette.orange = QColor(255, 159, 10);
    palette.red = QColor(255, 69, 58);
    palette.yellow = QColor(255, 214, 10);
    palette.purple = QColor(191, 90, 242);
    palette.pink = QColor(255, 55, 95);
    palette.teal = QColor(106, 196, 220);
    palette.cyan = QColor(100, 210, 255);
    palette.indigo = QColor(94, 92, 230);
    palette.gray = QColor(152, 152, 157);
    palette.primary = withAlpha(Qt::white, 0.85);
    palette.secondary = withAlpha(Qt::white, 0.55);
    palette.tertiary = withAlpha(Qt::white, 0.25);
    palette.windowBackground = QColor(50, 50, 50);
    palette.sidebarBackground = QColor(40, 40, 42);
    palette.controlBackground = QColor(30, 30, 30);
    palette.textBackground = QColor(30, 30, 30);
    palette.separator = withAlpha(Qt::white, 0.1);
    return palette;
}

} // namespace halvet
