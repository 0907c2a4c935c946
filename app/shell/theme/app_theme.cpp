/*
 * Turns the generated colour scheme into a Qt palette and puts it on a widget. applyAppTheme()
 * takes the one shared scheme from appColorScheme() and has paletteFor() build a new palette on
 * each call. The palette is filled in two stages: the active and inactive groups from the scheme,
 * then the disabled group.
 */
#include "app/shell/theme/app_theme.h"

#include <QWidget>

namespace zelvo {

// The local static is built by the first call, even if several threads arrive together, and the
// reference stays valid until the program's statics are destroyed.
const ColorScheme& appColorScheme() {
    static const ColorScheme scheme = ColorScheme::darkFromSeed(kAppSeedColour);
    return scheme;
}

QPalette paletteFor(const ColorScheme& s) {
    QPalette p;
    // Both groups get the same colours, so a window keeps its look when it loses focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, s.surface);
        p.setColor(group, QPalette::WindowText, s.onSurface);
        p.setColor(group, QPalette::Base, s.surfaceContainer);
        p.setColor(group, QPalette::AlternateBase, s.surfaceContainerLow);
        p.setColor(group, QPalette::Text, s.onSurface);
        p.setColor(group, QPalette::Button, s.surfaceContainerHigh);
        p.setColor(group, QPalette::ButtonText, s.primary);
        p.setColor(group, QPalette::BrightText, s.onError);
        p.setColor(group, QPalette::Highlight, s.primary);
        p.setColor(group, QPalette::HighlightedText, s.onPrimary);
        p.setColor(group, QPalette::Link, s.primary);
        p.setColor(group, QPalette::LinkVisited, s.tertiary);
        p.setColor(group, QPalette::PlaceholderText, s.onSurfaceVariant);
        p.setColor(group, QPalette::ToolTipBase, s.inverseSurface);
        p.setColor(group, QPalette::ToolTipText, s.onInverseSurface);
        p.setColor(group, QPalette::Light, s.surfaceContainerHighest);
        p.setColor(group, QPalette::Midlight, s.surfaceContainerHigh);
        p.setColor(group, QPalette::Mid, s.outlineVariant);
        p.setColor(group, QPalette::Dark, s.surfaceContainerLowest);
        p.setColor(group, QPalette::Shadow, s.shadow);
    }
    // Disabled controls: the same roles, their text faded into the surface.
    QColor disabledText = s.onSurface;
    disabledText.setAlphaF(0.38);
    // Reads back the active colours, so it has to come after the loop that sets them.
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button,
                            QPalette::Highlight, QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark,
                            QPalette::Shadow, QPalette::ToolTipBase})
        p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText,
                            QPalette::PlaceholderText, QPalette::Link})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

void applyAppTheme(QWidget* view) {
    if (!view) return;
    view->setPalette(paletteFor(appColorScheme()));
    // Without this a plain child widget leaves its background unpainted and its parent shows
    // through.
    view->setAutoFillBackground(true);
}

}  // namespace zelvo
