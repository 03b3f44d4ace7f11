#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <optional>

class QWidget;

namespace nuv {

// The interface's type scale, in logical pixels. Every label, control and dialog title takes one of
// these sizes, so rows, check boxes and drop-downs beside each other never mix sizes.
enum class TextSize {
    Caption = 11,   // notes, times, secondary lines, tab labels
    Body = 12,      // rows, check boxes, radio buttons, buttons, labels
    Control = 13,   // the text of drop-downs and names in lists
    Title = 20,     // dialog titles (weight 600)
};

// `base` at one size of the type scale and the given weight (100..900; 0 keeps base's weight).
QFont themeFont(const QFont& base, TextSize size, int weight = 0);

// The seed colour of every themed root.
inline constexpr QRgb kThemeSeedColor = 0xFF456B4E;

// A light colour scheme derived from one seed colour: tones of the seed's hue (primary), of a
// quieter version of it (secondary), of a hue 60 degrees on (tertiary) and of near-greys (neutral),
// picked by perceptual lightness (CIE L*), so "tone 40" is equally dark whatever the hue.
struct ColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor surfaceVariant;
    QColor onSurfaceVariant;
    QColor surfaceContainer;
    QColor outline;
    QColor outlineVariant;

    static ColorScheme fromSeed(QRgb seed);
};

// The colour of `hue` (0..360) and HSL saturation `saturation` (0..1) whose CIE L* is `tone` (0..100).
QColor toneColor(double hue, double saturation, double tone);
// CIE L* of a colour (0 black .. 100 white).
double perceivedTone(const QColor& color);

struct AppThemeOptions {
    std::optional<ColorScheme> colorScheme;  // absent: the style's own palette
    std::optional<QColor> pageBackground;    // absent: the scheme's surface (or the style's window)
    bool denseOutlinedInputs = false;        // input fields with a 1-pixel outline, 4-pixel corners
};

struct AppTheme {
    QPalette palette;
    QString styleSheet;  // empty unless the inputs are styled
};

AppTheme buildAppTheme(const AppThemeOptions& options = {});

// Applies the theme to one root widget and everything below it. Never the whole application:
// several engines with different themes share the process.
void applyAppTheme(QWidget* root, const AppTheme& theme);

}  // namespace nuv
