#pragma once

#include "palettes.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace fluxel {

// GIMP palette files (.gpl), the form palettes travel in between GIMP,
// Inkscape and Krita: the header line "GIMP Palette", optional "Name:" and
// "Columns:" lines, "#" comments, then one colour a line, "R G B" and an
// optional name.

inline constexpr std::string_view kPaletteFileExtension = ".gpl";

// A palette file that cannot be read or holds no palette. what() is an
// English message for the command line; the rest lets the window say the
// same in the user's language.
class PaletteFileError : public std::runtime_error {
public:
    enum class Reason {
        Unreadable,     // errorCode() says why (EFBIG: larger than any palette file)
        NoHeader,       // the first line is not "GIMP Palette"
        BadLine,        // line() is no colour, comment, name or columns line
        OutOfRange,     // line() holds a value outside 0..255
        TooManyColours, // more than 256
        TooFewColours,  // none, or only one
    };
    PaletteFileError(Reason reason, const std::string& message, int line = 0, int errorCode = 0)
        : std::runtime_error(message), reason_(reason), line_(line), errorCode_(errorCode)
    {
    }
    Reason reason() const { return reason_; }
    int line() const { return line_; }
    int errorCode() const { return errorCode_; }

private:
    Reason reason_;
    int line_;
    int errorCode_;
};

// Whether a palette name names a palette file rather than a built-in
// palette: it ends in .gpl, in any letter case.
bool NamesPaletteFile(std::string_view name);

// The 256 entries a palette file's text gives: 256 colours as they stand,
// n from 2 to 255 spread over the 256 entries, entry i taking position
// p = i(n-1)/255 between colours floor(p) and ceil(p), each channel
// interpolated and rounded to the nearest integer. Windows line ends are
// taken. Throws PaletteFileError (with no file name in its message).
Palette ParseGimpPalette(std::string_view text);

// The palette of the file at path. Throws PaletteFileError.
Palette ReadGimpPalette(const std::string& path);

// The palette a name stands for: a palette file's (ReadGimpPalette), a made
// one's (MakePalette) or a built-in one's. Throws PaletteFileError,
// MadePaletteError or PaletteNotFound.
Palette LoadNamedPalette(const std::string& name);

// A palette's name as a person reads it: the built-in name, or a palette
// file's name without its folder and extension.
std::string PaletteTitle(std::string_view paletteName);

// The 256 colours as a palette file that GIMP and ParseGimpPalette read
// back to the same entries, under the palette's title.
std::string GimpPaletteText(const Palette& palette, std::string_view paletteName);

// Writes GimpPaletteText to path, complete or not at all. Throws
// FileWriteError.
void WriteGimpPalette(const std::string& path, const Palette& palette, std::string_view paletteName);

} // namespace fluxel
