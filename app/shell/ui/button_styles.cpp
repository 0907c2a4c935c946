/*
 * Builds the style sheets of buttons and menus from the current colour scheme. Each call reads the
 * scheme anew and returns a finished string, so a widget keeps its earlier colours until a new
 * sheet is built and set on it.
 */
#include "app/shell/ui/button_styles.h"

#include <QColor>

#include "app/shell/theme/app_theme.h"

namespace zelvo {

namespace {

// Written as #AARRGGBB, alpha first, so a translucent colour keeps its transparency; opaque red
// becomes "#ffff0000".
QString css(const QColor& colour) { return colour.name(QColor::HexArgb); }

}  // namespace

QString primaryButtonStyle() {
    const auto& s = appColorScheme();
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; padding: 0 16px;"
                          " font-weight: 600; }"
                          "QPushButton:disabled { background: %3; color: %4; }")
        .arg(css(s.primary), css(s.onPrimary), css(s.surfaceContainerHighest), css(s.onSurfaceVariant));
}

// %3 stands twice, so one argument colours both the text and the border of a disabled button.
QString secondaryButtonStyle() {
    const auto& s = appColorScheme();
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 12px;"
                          " padding: 0 16px; }"
                          "QPushButton:disabled { color: %3; border-color: %3; }")
        .arg(css(s.onSurface), css(s.outline), css(s.outlineVariant));
}

// The arguments go by number, not by place in the text: %3 is both the menu's border and the
// separator line.
QString menuStyle() {
    const auto& s = appColorScheme();
    return QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; padding: 4px; }"
                          " QMenu::item { background: transparent; padding: 7px 16px 7px 8px; border-radius: 6px; }"
                          " QMenu::item:selected { background: %4; color: %5; }"
                          " QMenu::item:disabled { color: %6; }"
                          " QMenu::separator { height: 1px; background: %3; margin: 4px 8px; }")
        .arg(css(s.surfaceContainerHigh), css(s.onSurface), css(s.outlineVariant), css(s.secondaryContainer),
             css(s.onSecondaryContainer), css(s.onSurfaceVariant));
}

}  // namespace zelvo
