#include "window_look.h"

#include <QPalette>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// The window's own colours, for light themes.
const QColor kWhite(255, 255, 255);
const QColor kStripGrey(240, 240, 240);
const QColor kBlack(0, 0, 0);

// WCAG's relative luminance of an sRGB colour.
double Luminance(const QColor& colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// The first of the wished colours that reads on the background; where none
// does, black or white, whichever reads better (one of them always does).
QColor ReadableOn(const QColor& background, std::initializer_list<QColor> wishes)
{
    for (const QColor& wish : wishes)
        if (ContrastRatio(wish, background) >= kReadableContrast)
            return wish;
    return ContrastRatio(kBlack, background) >= ContrastRatio(kWhite, background) ? kBlack : kWhite;
}

} // namespace

double ContrastRatio(const QColor& first, const QColor& second)
{
    const double one = Luminance(first), other = Luminance(second);
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

bool IsDarkTheme(const QPalette& theme)
{
    return Luminance(theme.color(QPalette::WindowText)) > Luminance(theme.color(QPalette::Window));
}

// "Faktor" is in the window-text colour on either theme; the other texts
// are black on a light theme, as long as that reads on the theme's field.
WindowLook WindowLookFor(const QPalette& theme)
{
    const QColor windowText = theme.color(QPalette::WindowText);
    const QColor fieldText = theme.color(QPalette::Text);
    const QColor field = theme.color(QPalette::Base);
    if (IsDarkTheme(theme)) {
        const QColor window = theme.color(QPalette::Window);
        return {window, window, ReadableOn(window, {windowText}), ReadableOn(window, {windowText}),
                ReadableOn(field, {fieldText})};
    }
    return {kWhite, kStripGrey, ReadableOn(kStripGrey, {windowText}), ReadableOn(kStripGrey, {kBlack, windowText}),
            ReadableOn(field, {kBlack, fieldText})};
}
