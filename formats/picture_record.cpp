#include "picture_record.h"

#include "ascii.h"
#include "gimp_palette.h"
#include "input_file.h"
#include "made_palettes.h"
#include "number_text.h"
#include "palettes.h"
#include "record_texts.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <limits>
#include <memory>


namespace fluxel {

namespace {

[[noreturn]] void Invalid(const std::string& key, const std::string& value)
{
    throw RecordError(RecordError::Reason::Invalid, "the record's " + key + " '" + value + "' is not valid");
}

const std::string& Required(const std::map<std::string, std::string>& texts, const std::string& key)
{
    const auto found = texts.find(key);
    if (found == texts.end())
        throw RecordError(RecordError::Reason::Invalid, "the record has no " + key);
    return found->second;
}

template <typename Number>
Number RequiredNumber(const std::map<std::string, std::string>& texts, const std::string& key, Number least)
{
    const std::string& text = Required(texts, key);
    const auto number = ParseNumber<Number>(text);
    if (!number || *number < least)
        Invalid(key, text);
    return *number;
}

// Fluxel writes a few kilobytes before a picture's pixel data (its header,
// colour table and record), and what other programs add there (a colour
// profile, metadata) stays within a few megabytes. Beyond this the file is
// no picture Fluxel saved, and it is not read on: libpng checks every byte
// of every chunk, for seconds a gigabyte.
constexpr std::size_t kMostBytesBeforePixels = std::size_t(16) << 20;

struct PngReading {
    std::jmp_buf jump;
    std::FILE* file = nullptr;
    std::size_t bytesRead = 0;
    bool tooMuchBeforePixels = false;
};

void ReadPngBytes(png_structp png, png_bytep data, std::size_t length)
{
    PngReading& reading = *static_cast<PngReading*>(png_get_io_ptr(png));
    reading.bytesRead += length;
    if (reading.bytesRead > kMostBytesBeforePixels) {
        reading.tooMuchBeforePixels = true;
        png_error(png, "too much before the pixel data");
    }
    if (std::fread(data, 1, length, reading.file) != length)
        png_error(png, "the file ends early or cannot be read");
}

void OnPngError(png_structp png, png_const_charp)
{
    std::longjmp(static_cast<PngReading*>(png_get_error_ptr(png))->jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Reads the PNG's chunks before its pixels into info; false when it is no
// PNG libpng can read. The only frame that calls setjmp, and it holds no
// C++ objects: a longjmp would skip their destructors, and locals changed
// after setjmp may be lost.
bool ReadPngInfo(std::FILE* file, png_structp png, png_infop info)
{
    PngReading& reading = *static_cast<PngReading*>(png_get_error_ptr(png));
    if (setjmp(reading.jump))
        return false;
    reading.file = file;
    png_set_read_fn(png, &reading, ReadPngBytes);
    png_read_info(png, info);
    return true;
}

// The PNG's text chunks before its pixels, where Fluxel writes its record,
// and its colour table, as many bytes as it has entries; false when it is
// no PNG libpng can read. Throws RecordError (no record) for a PNG with more
// before its pixels than Fluxel's pictures have.
bool ReadPngTexts(std::FILE* file, std::map<std::string, std::string>& texts, Palette& colourTable,
                  int& colourTableEntries)
{
    PngReading reading;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || !ReadPngInfo(file, png, info)) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (reading.tooMuchBeforePixels)
            throw RecordError(RecordError::Reason::NoRecord, "the picture has more than " +
                                                                 std::to_string(kMostBytesBeforePixels >> 20) +
                                                                 " MB before its pixel data, as Fluxel's never have");
        return false;
    }
    png_textp chunks = nullptr;
    const int count = png_get_text(png, info, &chunks, nullptr);
    for (int i = 0; i < count; ++i)
        texts[chunks[i].key] = std::string(chunks[i].text, chunks[i].itxt_length ? chunks[i].itxt_length
                                                                                   : chunks[i].text_length);
    png_colorp entries = nullptr;
    colourTableEntries = 0;
    png_get_PLTE(png, info, &entries, &colourTableEntries);
    for (int i = 0; i < std::min(colourTableEntries, 256); ++i) {
        colourTable[std::size_t(3 * i)] = entries[i].red;
        colourTable[std::size_t(3 * i + 1)] = entries[i].green;
        colourTable[std::size_t(3 * i + 2)] = entries[i].blue;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

PictureRecipe RecipeFromTexts(const std::map<std::string, std::string>& texts)
{
    const auto software = texts.find("Software");
    if (software == texts.end() || software->second != "Fluxel")
        throw RecordError(RecordError::Reason::NoRecord, "the picture carries no record of Fluxel's");
    PictureRecipe recipe;
    recipe.Seed = RequiredNumber<std::uint32_t>(texts, "Seed", 0);
    const std::string& sizeText = Required(texts, "Size");
    const auto size = ParseSizeText(sizeText);
    if (!size || !WithinPictureLimits(*size))
        Invalid("Size", sizeText);
    recipe.Width = int(size->Width);
    recipe.Height = int(size->Height);
    // As fluxel-render takes it.
    recipe.Factor = Absolute32(RequiredNumber<std::int32_t>(texts, "Factor", std::numeric_limits<std::int32_t>::min()));
    const std::string& palette = Required(texts, "Palette");
    if (NamesPaletteFile(palette))
        recipe.PaletteName = palette;
    else if (!FindStoredPalette(PaletteKey(palette)).empty())
        recipe.PaletteName = AsciiLowered(palette);
    else if (IsMadePaletteName(palette))
        recipe.PaletteName = palette;
    else
        Invalid("Palette", palette);
    if (const auto mirror = texts.find("Mirror"); mirror != texts.end()) {
        if (mirror->second != kMirroredText)
            Invalid("Mirror", mirror->second);
        recipe.PaletteMirrored = true;
    }
    if (const auto tiling = texts.find("Tiling"); tiling != texts.end()) {
        if (tiling->second != kSeamlessText)
            Invalid("Tiling", tiling->second);
        recipe.Edges = Tiling::Seamless;
    }
    if (const auto bakes = texts.find("Bakes"); bakes != texts.end()) {
        const auto counts = ParseBakesText(bakes->second);
        if (!counts)
            Invalid("Bakes", bakes->second);
        recipe.Bakes = *counts;
    }
    if (texts.count("Ticks"))
        recipe.Ticks = RequiredNumber<std::int32_t>(texts, "Ticks", 0);
    return recipe;
}

SavedPicture ReadSavedPicture(const std::string& path)
{
    const InputFile input = OpenRegularFile(path);
    if (!input.File)
        throw RecordError(RecordError::Reason::Unreadable,
                          input.ErrorCode == EISDIR ? path + " is a folder"
                          : input.ErrorCode == 0    ? path + " is no regular file"
                                                    : "cannot read " + path,
                          input.ErrorCode);
    std::FILE* const file = input.File.get();
    std::map<std::string, std::string> texts;
    SavedPicture saved;
    int colourTableEntries = 0;
    if (!ReadPngTexts(file, texts, saved.Colours, colourTableEntries))
        throw RecordError(RecordError::Reason::Unreadable, path + " is no PNG picture");
    saved.Recipe = RecipeFromTexts(texts);
    if (!NamesPaletteFile(saved.Recipe.PaletteName))
        saved.Colours = LoadNamedPalette(saved.Recipe.PaletteName);
    else if (colourTableEntries != 256)
        throw RecordError(RecordError::Reason::Invalid, "the picture's colour table holds " +
                                                            std::to_string(colourTableEntries) +
                                                            " colours, not the 256 of its palette file");
    else if (saved.Recipe.PaletteMirrored)
        saved.Colours = Unmirrored(saved.Colours); // the table holds the colours shown
    return saved;
}

} // namespace fluxel
