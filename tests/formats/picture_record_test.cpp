/*
 * Tests the picture record. RecipeTexts turns a PictureRecipe into PNG text entries, and
 * RecipeFromTexts reads a recipe back, throwing RecordError with a reason for missing or malformed
 * entries. ReadSavedPicture opens a saved PNG and returns its recipe and colours. The tests
 * round-trip recipes through the texts, check each refusal in a parameterised suite, and write
 * real pictures with WriteIndexedPng. They also pad copies with huge private chunks stored as file
 * holes, and check that pipes, devices and folders are refused without blocking.
 */
#include "picture_record.h"

#include "generator.h"
#include "image_files.h"
#include "record_texts.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <future>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fluxel {
namespace {

using Texts = std::map<std::string, std::string>;

// Keys the texts by name for easy editing. A key that appears twice keeps its last value.
Texts RecordedTexts(const PictureRecipe& recipe)
{
    Texts texts;
    for (const PngText& text : RecipeTexts(recipe, "bild.png"))
        texts[text.Key] = text.Value;
    return texts;
}

// The values sit at the edges the bad cases probe: the largest 32-bit seed (4294967296 is
// refused), a width of 1000000 (1000001 is refused), and 1000000x1000 (1000000x1001 is refused).
// The factor is written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
PictureRecipe SomeRecipe()
{
    PictureRecipe recipe;
    recipe.Seed = 4294967295u;
    recipe.Width = 1000000;
    recipe.Height = 1000;
    recipe.Factor = -2147483647 - 1;
    recipe.PaletteName = "zebra";
    recipe.Bakes = {0, 65280, 7};
    recipe.Ticks = 254;
    recipe.Edges = Tiling::Seamless;
    return recipe;
}

TEST(RecipeFromTexts, ReadsBackWhatWasRecorded)
{
    const PictureRecipe recipe = SomeRecipe();
    EXPECT_TRUE(RecipeFromTexts(RecordedTexts(recipe)) == recipe);
    // A default recipe with only its seed set must round-trip as well.
    PictureRecipe still;
    still.Seed = 1;
    EXPECT_TRUE(RecipeFromTexts(RecordedTexts(still)) == still);
}

// One refused record: the case name, the key to change, the value to put there, and the reason
// expected.
struct BadRecord {
    const char* name;
    const char* key;
    const char* value; // nullptr: the key is left out
    RecordError::Reason reason;
};

// Names the case in test names instead of dumping its bytes, which hold
// pointers that differ from build to build.
void PrintTo(const BadRecord& record, std::ostream* out)
{
    *out << record.name;
}

class RecipeFromBadTexts : public testing::TestWithParam<BadRecord> {};

TEST_P(RecipeFromBadTexts, AreRefusedWithTheirReason)
{
    // Starting from a valid record and changing a single key makes each case fail because of that
    // key alone.
    Texts texts = RecordedTexts(SomeRecipe());
    if (GetParam().value)
        texts[GetParam().key] = GetParam().value;
    else
        texts.erase(GetParam().key);
    try {
        RecipeFromTexts(texts);
        ADD_FAILURE() << "accepted";
    } catch (const RecordError& error) {
        EXPECT_EQ(error.reason(), GetParam().reason) << error.what();
    }
}

using Reason = RecordError::Reason;
// The name field becomes the test name, so it must stay a valid identifier. A missing or foreign
// Software entry means the picture has no record at all (NoRecord), while every other flaw makes
// the record Invalid.
INSTANTIATE_TEST_SUITE_P(Cases, RecipeFromBadTexts,
                         testing::Values(BadRecord{"NoSoftware", "Software", nullptr, Reason::NoRecord},
                                         BadRecord{"OtherSoftware", "Software", "GIMP", Reason::NoRecord},
                                         BadRecord{"NoSeed", "Seed", nullptr, Reason::Invalid},
                                         BadRecord{"SeedTooLarge", "Seed", "4294967296", Reason::Invalid},
                                         BadRecord{"SeedNegative", "Seed", "-1", Reason::Invalid},
                                         BadRecord{"SizeZero", "Size", "0x5", Reason::Invalid},
                                         BadRecord{"SizeNoHeight", "Size", "600x", Reason::Invalid},
                                         BadRecord{"SideTooLarge", "Size", "1000001x1", Reason::Invalid},
                                         BadRecord{"TooManyPixels", "Size", "1000000x1001", Reason::Invalid},
                                         BadRecord{"FactorText", "Factor", "1e3", Reason::Invalid},
                                         BadRecord{"UnknownPalette", "Palette", "zebras", Reason::Invalid},
                                         BadRecord{"EmptyBake", "Bakes", "3,,4", Reason::Invalid},
                                         BadRecord{"NegativeBake", "Bakes", "-3", Reason::Invalid},
                                         BadRecord{"NegativeTicks", "Ticks", "-1", Reason::Invalid},
                                         BadRecord{"UnknownTiling", "Tiling", "wrapped", Reason::Invalid}),
                         [](const auto& info) { return std::string(info.param.name); });

// A built-in palette name is taken in any case and stored in the lower case of its stored name.
TEST(RecipeFromTexts, TakesPaletteNamesInAnyCase)
{
    Texts texts = RecordedTexts(SomeRecipe());
    texts["Palette"] = "ZeBrA";
    EXPECT_EQ(RecipeFromTexts(texts).PaletteName, "zebra");
    // A palette file's name is kept as it is, the file there or not.
    texts["Palette"] = "Farben/Meine Wolken.GPL";
    EXPECT_EQ(RecipeFromTexts(texts).PaletteName, "Farben/Meine Wolken.GPL");
}

class ReadSavedPictureTest : public testing::Test {
protected:
    const testing_support::ScratchDirectory scratch{"record-test"};
    const std::filesystem::path& directory = scratch.path();
};

// The colour table is written as Palette{}, all zeros, so returned colours equal to the stored
// "wood" palette can only come from the store.
TEST_F(ReadSavedPictureTest, ReadsTheRecordOfASavedPicture)
{
    PictureRecipe recipe = SomeRecipe();
    recipe.Width = 30;
    recipe.Height = 20;
    recipe.PaletteName = "wood";
    HeightMap map(recipe.Width, recipe.Height);
    RandomSource random{recipe.Seed};
    GenerateMap(map, random, recipe.Factor, false);
    Palette palette{};
    const std::string path = (directory / "bild.png").string();
    WriteIndexedPng(path, map, palette, ShownIndexTable(recipe), RecipeTexts(recipe, "bild.png"));
    EXPECT_TRUE(ReadSavedPicture(path).Recipe == recipe);
    // A built-in palette's colours come from the store, not the colour table.
    EXPECT_EQ(ReadSavedPicture(path).Colours, testing_support::StoredPalette("wood"));
}

// Three kinds of failure are kept apart: a missing file is Unreadable with ENOENT, a file that is
// no PNG is Unreadable, and a PNG without texts is NoRecord.
TEST_F(ReadSavedPictureTest, TellsFilesItCannotReadFromPicturesWithoutARecord)
{
    try {
        ReadSavedPicture((directory / "missing.png").string());
        ADD_FAILURE() << "a missing file was read";
    } catch (const RecordError& error) {
        EXPECT_EQ(error.reason(), RecordError::Reason::Unreadable);
        EXPECT_EQ(error.errorCode(), ENOENT);
    }

    const std::string text = (directory / "text.png").string();
    std::ofstream(text) << "no picture";
    try {
        ReadSavedPicture(text);
        ADD_FAILURE() << "a text file was read";
    } catch (const RecordError& error) {
        EXPECT_EQ(error.reason(), RecordError::Reason::Unreadable);
    }

    const std::string plain = (directory / "plain.png").string();
    HeightMap map(4, 3);
    WriteIndexedPng(plain, map, Palette{}, ShownIndexTable(PictureRecipe{}));
    try {
        ReadSavedPicture(plain);
        ADD_FAILURE() << "a picture without a record was read";
    } catch (const RecordError& error) {
        EXPECT_EQ(error.reason(), RecordError::Reason::NoRecord);
    }
}

// A copy of a saved picture with private chunks of these lengths before
// its colour table and record, written as holes: a file of gigabytes that
// takes next to no disk.
void WithChunksBeforeTheRecord(const std::string& saved, const std::string& copy,
                               const std::vector<std::uint32_t>& chunkLengths)
{
    // The copy keeps the 8-byte PNG signature and the 25-byte header chunk (length, type, 13 data
    // bytes, checksum), then adds the private chunks, then the rest of the saved file. The type
    // 'priv' starts with a lower-case letter, which marks the chunk as ancillary in PNG.
    std::ifstream in(saved, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    const std::size_t signatureAndHeader = 8 + 25;
    const int file = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    off_t at = 0;
    const auto put = [&](const void* data, std::size_t size) {
        ASSERT_EQ(pwrite(file, data, size, at), ssize_t(size));
        at += off_t(size);
    };
    put(bytes.data(), signatureAndHeader);
    for (const std::uint32_t length : chunkLengths) {
        // The chunk length is stored big-endian, most significant byte first.
        const unsigned char header[8] = {std::uint8_t(length >> 24), std::uint8_t(length >> 16),
                                         std::uint8_t(length >> 8), std::uint8_t(length), 'p', 'r', 'i', 'v'};
        put(header, sizeof header);
        // Skipping the offset instead of writing leaves a hole, so three chunks of 0x7fffffff
        // bytes make a file of about 6 GiB that takes almost no disk space.
        at += off_t(length) + 4; // data and checksum, left as a hole
    }
    // Writing the remainder at the advanced offset extends the file past the holes.
    put(bytes.data() + signatureAndHeader, bytes.size() - signatureAndHeader);
    close(file);
}

// Fluxel writes a few kilobytes before its picture data, and other programs
// add a colour profile or the like: a megabyte more still opens. Gigabytes,
// which libpng would take seconds a gigabyte to check, are refused after the
// first few megabytes.
TEST_F(ReadSavedPictureTest, RefusesGigabytesBeforeThePictureData)
{
    PictureRecipe recipe = SomeRecipe();
    recipe.Width = 30;
    recipe.Height = 20;
    HeightMap map(recipe.Width, recipe.Height);
    const std::string saved = (directory / "bild.png").string();
    WriteIndexedPng(saved, map, Palette{}, ShownIndexTable(recipe), RecipeTexts(recipe, "bild.png"));

    const std::string profiled = (directory / "profil.png").string();
    // One megabyte of chunks still leaves a readable record.
    WithChunksBeforeTheRecord(saved, profiled, {1u << 20});
    EXPECT_TRUE(ReadSavedPicture(profiled).Recipe == recipe);

    const std::string huge = (directory / "riesig.png").string();
    WithChunksBeforeTheRecord(saved, huge, {0x7fffffffu, 0x7fffffffu, 0x7fffffffu});
    try {
        ReadSavedPicture(huge);
        ADD_FAILURE() << "gigabytes before the picture data were read";
    } catch (const RecordError& error) {
        // Huge chunks are reported as NoRecord, not as Unreadable.
        EXPECT_EQ(error.reason(), RecordError::Reason::NoRecord) << error.what();
    }
}

TEST_F(ReadSavedPictureTest, RefusesAPipeADeviceAndAFolderWithoutWaiting)
{
    const std::string pipe = (directory / "pipe.png").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe, std::string("/dev/zero"), directory.string()}) {
        // Reading runs on its own thread, so an open that blocks shows up as a timeout instead of
        // a test that hangs. The lambda captures path by reference, which holds because the future
        // is finished before the loop moves on.
        auto reading = std::async(std::launch::async, [&] {
            try {
                ReadSavedPicture(path);
            } catch (const RecordError& error) {
                return error.reason() == RecordError::Reason::Unreadable ? std::string(error.what())
                                                                         : std::string("another reason");
            }
            return std::string("read");
        });
        if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << path << " was opened and waited on";
            // A writer lets the reading go on, so that the test can end.
            close(open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
            reading.wait();
            continue;
        }
        // The message is the path followed by " is a folder" for the directory, or " is no regular
        // file" for the pipe and the device.
        EXPECT_EQ(reading.get(), path + (path == directory.string() ? " is a folder" : " is no regular file"));
    }
}

TEST(RecipeFromTexts, TakesANegativeFactorAsItsAbsoluteValue)
{
    PictureRecipe recipe;
    Texts texts = RecordedTexts(recipe);
    // Each recorded factor is read back as its absolute value, up to -2147483647, whose absolute
    // value still fits an int.
    for (const auto& [recorded, taken] : {std::pair{"-6", 6}, {"-1", 1}, {"7", 7}, {"-2147483647", 2147483647}}) {
        texts["Factor"] = recorded;
        EXPECT_EQ(RecipeFromTexts(texts).Factor, taken) << recorded;
    }
}

} // namespace
} // namespace fluxel
