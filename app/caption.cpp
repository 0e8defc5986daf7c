/*
 * Builds the caption text from the picture's timing, the locale's decimal separator and its pixel
 * count.
 */
#include "caption.h"

#include "number_text.h"

#include <chrono>

QString PictureCaption(const PictureState::Timing& timing, std::int64_t pixels, const QLocale& locale)
{
    const std::int64_t totalNanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(PictureState::Clock::now() - timing.Started).count();
    // Only the first character of the locale's decimal point is passed to the formatter as its
    // separator.
    const std::string separator = locale.decimalPoint().left(1).toStdString();
    const auto milliseconds = [&](std::int64_t nanoseconds) {
        // Nanoseconds divided by 1e6 give milliseconds, e.g. 2 500 000 ns gives 2.5.
        return QString::fromStdString(fluxel::FormatGeneral4(double(nanoseconds) / 1e6, separator));
    };
    return QString("Fluxel %1 ms / %2 ms / %3 Pixel")
        .arg(milliseconds(timing.GenerationNanoseconds), milliseconds(totalNanoseconds))
        .arg(pixels);
}
