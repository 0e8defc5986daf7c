#pragma once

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
// as fluxel-render checks its options. Throws RecordError.
PictureRecipe RecipeFromTexts(const std::map<std::string, std::string>& texts);

// The recipe recorded in the PNG at path. Throws RecordError.
PictureRecipe ReadPictureRecord(const std::string& path);

} // namespace fluxel
