#pragma once

#include <QColor>
#include <QPalette>

namespace halvet {

// The system colours the screens use, in one appearance. The values are those of the macOS
// system colours that the screens were drawn with, so both appearances keep their contrast.
struct ThemePalette
{
    QColor accent;
    QColor blue;
    QColor green;
    QColor orange;
    QColor red;
    QColor yellow;
    QColor purple;
    QColor pink;
    QColor teal;
    QColor cyan;
    QColor indigo;
    QColor gray;
    QColor primary;           // text and symbols in full contrast
    QColor secondary;         // explanations, inactive states
    QColor tertiary;          // placeholders, disabled text
    QColor windowBackground;  // behind the window's content
    QColor sidebarBackground; // the sidebar column
    QColor controlBackground; // behind controls and popovers
    QColor textBackground;    // behind editable or selectable text
    QColor separator;         // divider lines

    // The palette of the standard controls (buttons, fields, menus, tool tips) in these colours.
    QPalette controlPalette(bool dark) const;

    static ThemePalette light();
    static ThemePalette dark();
    static ThemePalette forDarkness(bool dark) { return dark ? ThemePalette::dark() : light(); }
};

} // namespace halvet
