// The PNG writer: its chunks, its texts and its pixels, read back by libpng.

#include "image_files.h"
#include "png_file.h"
#include "rotation.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace fluxel {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

class PngFileTest : public testing::Test {
protected:
    const ScratchDirectory scratch{"png-test"};
    const fs::path& directory = scratch.path();

    std::string path(const std::string& name) const { return scratch.file(name); }
};

TEST_F(PngFileTest, APngTextPngDoesNotAllowFailsTheFile)
{
    HeightMap map(4, 4);
    Palette palette{};
    const PngText refused[] = {
        {"", "no keyword"},
        {std::string(80, 'k'), "a keyword too long"},
        {" Lead", "a space first"},
        {"Trail ", "a space last"},
        {"Two  Spaces", "two spaces together"},
        {"Tab\tKey", "a control character"},
        {"Delete\x7F", "the last control character of ASCII"},
        {"No\xA0" "Break", "a no-break space, the character before Latin-1's printable ones"},
        {"Key", std::string("a zero\0byte", 12)},
    };
    for (const PngText& text : refused) {
        const std::string target = path("bad.png");
        try {
            WriteIndexedPng(target, map, palette, StaticIndexTable(), {{"Software", "Fluxel"}, text});
            ADD_FAILURE() << "written with " << text.Key;
        } catch (const FileWriteError& error) {
            EXPECT_EQ(error.errorCode(), 0);
            EXPECT_EQ(error.path(), target);
            const std::string message = error.what();
            EXPECT_TRUE(message.starts_with("cannot write " + target + ": ")) << message;
            EXPECT_NE(message.find("keyword"), std::string::npos) << message;
        }
        EXPECT_TRUE(fs::is_empty(directory)) << text.Key;
    }
    // The edges that are allowed.
    WriteIndexedPng(path("good.png"), map, palette, StaticIndexTable(),
                    {{std::string(79, 'k'), "longest"}, {"One Space", "inner"}, {"Caf\xE9", "Latin-1"},
                     {"!~\xA1", "the edges of the printable ranges"}});
    EXPECT_EQ(ReadPng(path("good.png")).Texts.at(std::string(79, 'k')), "longest");
}

TEST_F(PngFileTest, PngTextsReadBackUnchangedFromTheirChunks)
{
    const struct {
        const char* key;
        std::string value;
        const char* chunk;
    } cases[] = {
        {"Ascii", "fluxel-render --seed 1 'a b.png'", "tEXt"},
        {"Umlauts", "bild-\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F.png", "iTXt"},
        {"Latin1Range", "\xC3\xBF", "iTXt"},
        {"ThreeBytes", "\xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC", "iTXt"},
        {"FourBytes", "\xF0\x9F\x98\x80", "iTXt"},
        {"LargestCodePoint", "\xF4\x8F\xBF\xBF", "iTXt"},
        // Not UTF-8: the bytes stay as they are, in a chunk that holds bytes.
        {"Latin1Bytes", "bild-\xE4.png", "tEXt"},
        {"Overlong", "\xC0\xAF", "tEXt"},
        {"OverlongThreeBytes", "\xE0\x80\xAF", "tEXt"},
        {"Surrogate", "\xED\xA0\x80", "tEXt"},
        {"BeyondUnicode", "\xF4\x90\x80\x80", "tEXt"},
        {"Truncated", "x\xE2\x82", "tEXt"},
        {"StrayContinuation", "\x80", "tEXt"},
    };
    std::vector<PngText> texts;
    for (const auto& c : cases)
        texts.push_back({c.key, c.value});
    HeightMap map(3, 2);
    Palette palette{};
    WriteIndexedPng(path("texts.png"), map, palette, StaticIndexTable(), texts);
    const RgbPicture written = ReadPng(path("texts.png"));
    ASSERT_FALSE(written.Rgb.empty());
    for (const auto& c : cases) {
        EXPECT_EQ(written.Texts.at(c.key), c.value) << c.key;
        EXPECT_EQ(written.TextChunks.at(c.key), c.chunk) << c.key;
    }
}

// A picture of many segments, which both threads deflate and write in
// turn, on a full disk: whichever thread meets the failure, the other stops
// waiting for its turn, and the error reaches the caller.
TEST_F(PngFileTest, AFullDiskFailsAPictureOfManySegmentsWithoutHanging)
{
    const fs::path full = directory / "full.png";
    fs::create_symlink("/dev/full", full);
    const HeightMap map = GeneratedMap(3000, 2000, 50, 5);
    Palette palette{};
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            WriteIndexedPng(full.string(), map, palette, StaticIndexTable());
            ADD_FAILURE() << "written to a full disk";
        } catch (const FileWriteError& error) {
            EXPECT_EQ(error.errorCode(), ENOSPC);
        }
    }
    // The helper is free again for the next picture.
    WriteIndexedPng(path("after.png"), map, palette, StaticIndexTable());
    EXPECT_EQ(ReadPng(path("after.png")).Width, 3000);
}

// The pixels, read back by libpng, at sizes where the segments of rows the
// two threads deflate end just before, at and after a row, and through a
// rotation's index table as well as the still one.
TEST_F(PngFileTest, PixelsReadBackThroughTheIndexTableAtEverySegmentEdge)
{
    Palette palette;
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = std::uint8_t(i * 7 + i / 3);
    const std::size_t segmentBytes = 1 << 19; // as the writer takes them
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {1, 3}, {5, 1}, {1023, 1030}, {1024, 1030}, {int(segmentBytes) - 1, 2}, {3000, 700}};
    for (const auto& size : sizes) {
        const HeightMap map = GeneratedMap(size.width, size.height, 3, 17);
        for (const std::int32_t tick : {0, 200}) {
            const IndexTable shown = tick == 0 ? StaticIndexTable() : CycledIndexTable(tick);
            WriteIndexedPng(path("p.png"), map, palette, shown);
            const RgbPicture written = ReadPng(path("p.png"));
            ASSERT_EQ(written.Width, size.width);
            ASSERT_EQ(written.Height, size.height);
            std::vector<std::uint8_t> expected;
            expected.reserve(map.Cells.size() * 3);
            for (const std::uint8_t value : map.Cells)
                expected.insert(expected.end(), &palette[3 * shown[value]], &palette[3 * shown[value]] + 3);
            EXPECT_TRUE(written.Rgb == expected) << size.width << "x" << size.height << " at tick " << tick;
        }
    }
}

} // namespace
} // namespace fluxel
