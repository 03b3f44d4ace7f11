/*
 * Derives a light colour scheme from one seed colour and turns it into a palette and style sheet
 * for a root widget. ColorScheme::fromSeed asks toneColor for each role, which searches HSL
 * lightness until perceivedTone reports the wanted CIE L*. buildAppTheme then maps the roles onto
 * the style's standard palette, and applyAppTheme puts the result on one widget tree. Building a
 * theme needs a running QApplication, since it starts from the application's style.
 */
#include "platform/app_theme.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace nuv {

QFont themeFont(const QFont& base, TextSize size, int weight) {
    QFont font = base;
    font.setPixelSize(static_cast<int>(size));
    // Setting the pixel size replaces whatever size base had; its weight survives unless a
    // positive one is given.
    if (weight > 0) font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

namespace {

// Undoes the sRGB transfer curve, since luminance may only be summed from linear light.
double linearChannel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// CIE L* from relative luminance: a cube root with a straight line near black. The two parts meet
// at L* 8, where y is 216/24389.
double lstarFromY(double y) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    return y > e ? 116.0 * std::cbrt(y) - 16.0 : k * y;
}

QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

QString cssColor(const QColor& color) { return color.name(QColor::HexRgb); }

}  // namespace

// The weights add up to 1, so white gives 100 and black 0. Alpha is ignored.
double perceivedTone(const QColor& color) {
    const double y = 0.2126 * linearChannel(color.redF()) + 0.7152 * linearChannel(color.greenF()) +
                     0.0722 * linearChannel(color.blueF());
    return lstarFromY(y);
}

QColor toneColor(double hue, double saturation, double tone) {
    // Wraps the hue into one turn, negative values included: -30 becomes 330 and 420 becomes 60.
    hue = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
    saturation = std::clamp(saturation, 0.0, 1.0);
    // The ends are returned directly, as exact black and white, whatever the hue and saturation.
    if (tone <= 0.0) return QColor(0, 0, 0);
    if (tone >= 100.0) return QColor(255, 255, 255);
    // L* rises monotonically with HSL lightness at a fixed hue and saturation: bisect.
    double low = 0.0;
    double high = 1.0;
    // Forty halvings narrow the range to about 1e-12, far finer than a QColor channel can hold.
    for (int step = 0; step < 40; ++step) {
        const double mid = (low + high) / 2.0;
        if (perceivedTone(QColor::fromHslF(hue / 360.0, saturation, mid)) < tone) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return QColor::fromHslF(hue / 360.0, saturation, (low + high) / 2.0).toRgb();
}

ColorScheme ColorScheme::fromSeed(QRgb seed) {
    const QColor seedColor = QColor::fromRgb(seed);
    // Qt reports hue -1 for a grey, which becomes 0 here. A grey seed therefore yields a red
    // scheme, given the saturation floor below.
    const double hue = std::max(0.0, static_cast<double>(seedColor.hslHueF())) * 360.0;
    // Keep the primary tones visibly coloured even for a dull seed.
    const double primarySaturation = std::max(0.35, static_cast<double>(seedColor.hslSaturationF()));
    // For kThemeSeedColor the HSL saturation is 38/176, about 0.22, so the floor lifts the primary
    // to 0.35 and the secondary gets 0.14.
    const double secondarySaturation = primarySaturation / 2.5;
    const double neutralSaturation = 0.06;
    const double neutralVariantSaturation = 0.12;

    ColorScheme scheme;
    // Text colours lie at least 60 tones from the fill they are named for (40 and 100, 90 and 10,
    // 90 and 30), which keeps text readable for any seed hue.
    scheme.primary = toneColor(hue, primarySaturation, 40);
    scheme.onPrimary = toneColor(hue, primarySaturation, 100);
    scheme.primaryContainer = toneColor(hue, primarySaturation, 90);
    scheme.onPrimaryContainer = toneColor(hue, primarySaturation, 10);
    scheme.secondary = toneColor(hue, secondarySaturation, 40);
    scheme.onSecondary = toneColor(hue, secondarySaturation, 100);
    scheme.secondaryContainer = toneColor(hue, secondarySaturation, 90);
    scheme.onSecondaryContainer = toneColor(hue, secondarySaturation, 10);
    // The sum may pass 360; toneColor wraps it.
    scheme.tertiary = toneColor(hue + 60.0, primarySaturation * 0.6, 40);
    // Error colours use a fixed hue, so they stay red whatever the seed.
    scheme.error = toneColor(25.0, 0.75, 40);
    scheme.onError = toneColor(25.0, 0.75, 100);
    scheme.surface = toneColor(hue, neutralSaturation, 98);
    scheme.onSurface = toneColor(hue, neutralSaturation, 10);
    scheme.surfaceVariant = toneColor(hue, neutralVariantSaturation, 90);
    scheme.onSurfaceVariant = toneColor(hue, neutralVariantSaturation, 30);
    scheme.surfaceContainer = toneColor(hue, neutralSaturation, 94);
    scheme.outline = toneColor(hue, neutralVariantSaturation, 50);
    scheme.outlineVariant = toneColor(hue, neutralVariantSaturation, 80);
    return scheme;
}

AppTheme buildAppTheme(const AppThemeOptions& options) {
    AppTheme theme;
    // Roles not set below keep the style's own colours.
    QPalette palette = QApplication::style()->standardPalette();
    QColor outline = palette.color(QPalette::Mid);
    QColor focus = palette.color(QPalette::Highlight);
    if (options.colorScheme) {
        const ColorScheme& s = *options.colorScheme;
        const QColor page = options.pageBackground.value_or(s.surface);
        // The disabled group is left out here and set separately below with dimmed text; its other
        // roles stay as the style has them.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Window, page);
            palette.setColor(group, QPalette::WindowText, s.onSurface);
            palette.setColor(group, QPalette::Base, s.surface);
            palette.setColor(group, QPalette::AlternateBase, s.surfaceContainer);
            palette.setColor(group, QPalette::Text, s.onSurface);
            palette.setColor(group, QPalette::PlaceholderText, s.onSurfaceVariant);
            palette.setColor(group, QPalette::Button, s.surfaceContainer);
            palette.setColor(group, QPalette::ButtonText, s.primary);
            palette.setColor(group, QPalette::BrightText, s.onPrimary);
            palette.setColor(group, QPalette::Highlight, s.primary);
            palette.setColor(group, QPalette::HighlightedText, s.onPrimary);
            palette.setColor(group, QPalette::Link, s.primary);
            palette.setColor(group, QPalette::LinkVisited, s.tertiary);
            palette.setColor(group, QPalette::ToolTipBase, s.onSurface);
            palette.setColor(group, QPalette::ToolTipText, s.surface);
            palette.setColor(group, QPalette::Light, s.surface);
            palette.setColor(group, QPalette::Midlight, s.surfaceVariant);
            palette.setColor(group, QPalette::Mid, s.outlineVariant);
            palette.setColor(group, QPalette::Dark, s.outline);
            palette.setColor(group, QPalette::Shadow, s.onSurface);
        }
        const QColor disabledText = withAlpha(s.onSurface, 97);  // 38 % as the design system dims
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            palette.setColor(QPalette::Disabled, role, disabledText);
        }
        palette.setColor(QPalette::Disabled, QPalette::Window, page);
        palette.setColor(QPalette::Disabled, QPalette::Base, s.surface);
        palette.setColor(QPalette::Disabled, QPalette::Button, s.surfaceContainer);
        outline = s.outline;
        focus = s.primary;
    } else if (options.pageBackground) {
        // Without a group argument, setColor changes all three groups, disabled included.
        palette.setColor(QPalette::Window, *options.pageBackground);
    }
    theme.palette = palette;
    if (options.denseOutlinedInputs) {
        // Border plus padding is the same in both states, 3 pixels vertically and 7 horizontally,
        // so the text does not shift when a field gains focus.
        theme.styleSheet = QStringLiteral(
                               "QLineEdit, QSpinBox, QDoubleSpinBox, QPlainTextEdit, QTextEdit {"
                               " border: 1px solid %1; border-radius: 4px; padding: 2px 6px; }"
                               "QLineEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QPlainTextEdit:focus,"
                               " QTextEdit:focus { border: 2px solid %2; padding: 1px 5px; }")
                               .arg(cssColor(outline), cssColor(focus));
    }
    return theme;
}

void applyAppTheme(QWidget* root, const AppTheme& theme) {
    if (!root) return;
    root->setPalette(theme.palette);
    // A child widget does not paint its Window colour by itself; without this the page background
    // would not show.
    root->setAutoFillBackground(true);
    // An empty sheet also clears one set by an earlier theme.
    root->setStyleSheet(theme.styleSheet);
}

}  // namespace nuv
