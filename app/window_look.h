#pragma once

#include <QColor>

class QPalette;

// The window's colours on the user's theme. On a light theme the window
// keeps its own look: a white picture area above a light grey strip with
// black texts. On a dark theme it takes the theme's colours, so that no
// text is light on light or dark on dark. Either way every text the window
// colours reads at least kReadableContrast against what it stands on.
struct WindowLook {
    QColor Background;      // the window's, and the picture area's where no picture lies
    QColor StripBackground; // the strip's, behind its labels
    QColor LabelText;       // "Faktor"
    QColor SmallLabelText;  // "Farbpalette"
    QColor FieldText;       // the factor field's and the palette list's, on the theme's field colour
};

// The least contrast of text against its background that reads well
// (WCAG's level AA for normal text).
inline constexpr double kReadableContrast = 4.5;

// WCAG's contrast ratio of two colours, 1 to 21.
double ContrastRatio(const QColor& first, const QColor& second);

// A theme is dark where its window text is lighter than its windows.
bool IsDarkTheme(const QPalette& theme);

WindowLook WindowLookFor(const QPalette& theme);
