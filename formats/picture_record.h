#pragma once

#include "palettes.h"
#include "recipe.h"

#include <map>
#include <stdexcept>
#include <string>

namespace fluxel {

// A PNG whose record of how its picture was made cannot be read back.
class RecordError : public std::runtime_error {
public:
    enum class Reason {
        Unreadable, // no PNG, or a file that cannot be read (errorCode() says why where the system does)
        NoRecord,   // a PNG that Fluxel did not write
        Invalid,    // a record with a value missing, malformed or out of range
    };
    RecordError(Reason reason, const std::string& message, int errorCode = 0)
        : std::runtime_error(message), reason_(reason), errorCode_(errorCode)
    {
    }
    Reason reason() const { return reason_; }
    int errorCode() const { return errorCode_; }

private:
    Reason reason_;
    int errorCode_;
};

// The recipe that the texts of a PNG written with RecipeTexts name, checked
// as fluxel-render checks its options; a palette file is taken by its name,
// whether or not that file is there. Throws RecordError.
PictureRecipe RecipeFromTexts(const std::map<std::string, std::string>& texts);

// A picture Fluxel saved: its recipe, and the palette it was made with.
struct SavedPicture {
    PictureRecipe Recipe;
    // The colours the record's palette name stands for, before any mirror
    // (ShownPalette gives those shown); for a palette file, from the PNG's
    // own colour table, so that the picture is made again exactly when the
    // file has changed or is gone.
    Palette Colours{};
};

// The picture saved at path. Throws RecordError, also when the record names
// a palette file and the colour table holds other than 256 colours.
SavedPicture ReadSavedPicture(const std::string& path);

} // namespace fluxel
