#!/usr/bin/env python3
"""Replaces the stock Qt Quick controls in the screens' QML by the application's own controls
of app/Views/Components. Only the lines that name a control change."""
import pathlib
import re
import sys

RENAMES = {
    "Button": "PushButton",
    "Switch": "ToggleSwitch",
    "CheckBox": "TickBox",
    "ComboBox": "DropDown",
    "TextField": "TextEntry",
    "TextArea": "TextBox",
    "Slider": "ValueSlider",
    "ProgressBar": "ProgressMeter",
    "BusyIndicator": "Spinner",
    "Menu": "PopupMenu",
    "MenuItem": "PopupMenuItem",
    "MenuSeparator": "PopupMenuSeparator",
    "TabBar": "TabStrip",
    "TabButton": "TabStripButton",
    "Label": "TextLabel",
    "ScrollView": "ScrollArea",
    "ScrollBar": "OverlayScrollBar",
    "Pane": "Panel",
    "ItemDelegate": "ListRow",
    "AbstractButton": "BareButton",
    "Popup": "Popover",
}
# Style settings of the stock button that become the own button's properties.
LINE_EDITS = [
    (re.compile(r"\bflat: true\b"), 'kind: "plain"'),
    (re.compile(r"\bpalette\.buttonText: Theme\.red\b"), "destructive: true"),
    (re.compile(r"\bpalette\.buttonText: Theme\.secondary\b"), "foreground: Theme.secondary"),
]
# The own controls themselves are built on the templates.
OWN_CONTROLS = {
    "AppWindow", "BareButton", "DestructiveAlert", "DropDown", "FocusRing", "HoverTip", "ListRow",
    "OverlayScrollBar", "Panel", "Popover", "PopupMenu", "PopupMenuItem", "PopupMenuSeparator", "PopupPanel",
    "ProgressMeter", "PushButton", "ScrollArea", "Sheet", "Spinner", "TabStrip", "TabStripButton",
    "TextBox", "TextEntry", "TextLabel", "TextLink", "TickBox", "ToggleSwitch", "ValueSlider",
}
PATTERN = re.compile(r"(^|[^A-Za-z0-9_.])(" + "|".join(sorted(RENAMES, key=len, reverse=True)) + r")(\s*\{)")

def main(root):
    for path in sorted(pathlib.Path(root).rglob("*.qml")):
        if path.stem in OWN_CONTROLS:
            continue
        text = path.read_text()
        lines = text.split("\n")
        for i, line in enumerate(lines):
            line = PATTERN.sub(lambda m: m.group(1) + RENAMES[m.group(2)] + m.group(3), line)
            for pattern, replacement in LINE_EDITS:
                line = pattern.sub(replacement, line)
            lines[i] = line
        new = "\n".join(lines)
        if new != text:
            path.write_text(new)

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "app/Views")
