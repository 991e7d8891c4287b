#pragma once

#include <QColor>
#include <QPalette>

namespace halvet {

// The colours the screens use, in one appearance. Every text colour reads at 4.5:1 or more on
// every background it is drawn on, and every control outline at 3:1 (ThemeContrastTest).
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
    QColor accentFill;        // behind the text of a prominent button or a chosen row
    QColor accentForeground;  // text and symbols on the accent fill
    QColor selectionFill;     // behind the texts of the chosen row of a sidebar, white on it
    QColor dimmedSecondary;   // explanations on a row or card drawn dimmed (at 78 % opacity or more)
    QColor destructiveFill;   // behind the text of a prominent destructive button
    QColor buttonFill;        // behind the text of a bordered button
    QColor controlBorder;     // the outline of a field, box, switch or bordered button

    // The colours of a row of a sidebar, the main window's or the settings window's: while chosen,
    // the accent foreground on the selection fill, its subtitle at 85 % opacity; else the primary
    // and secondary colours on clear.
    struct SidebarRowColors
    {
        QColor background;
        QColor title; // and the row's symbols
        QColor subtitle;
    };
    SidebarRowColors sidebarRow(bool selected) const;

    // The palette of the standard controls (buttons, fields, menus, tool tips) in these colours.
    QPalette controlPalette(bool dark) const;

    // `color`, translucent or not, as the opaque colour it shows over an opaque `background`.
    static QColor opaque(const QColor &color, const QColor &background);

    static ThemePalette light();
    static ThemePalette dark();
    static ThemePalette forDarkness(bool dark) { return dark ? ThemePalette::dark() : light(); }
};

} // namespace halvet
