#pragma once

#include "picture_state.h"

#include <QLocale>
#include <QString>

#include <cstdint>

// The window's caption for a new picture: how long its generation took and
// how long the whole step has taken until now, in milliseconds with the
// locale's decimal separator, and how many pixels the picture has.
QString PictureCaption(const PictureState::Timing& timing, std::int64_t pixels, const QLocale& locale);
