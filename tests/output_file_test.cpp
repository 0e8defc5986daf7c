/*
 * Tests OutputFile and WriteIndexedPng in a scratch directory. A failed write must throw a
 * FileWriteError carrying the path, the system error and a matching message, and it must leave no
 * file behind. PNG texts must pass keyword checks and read back byte for byte, in tEXt or iTXt
 * depending on whether the value is valid UTF-8. Writing through a symbolic link must keep the
 * link and replace the file it ends at, and a replaced file must keep its mode and, under root,
 * its owner.
 */
#include "image_files.h"
#include "test_support.h"
#include "output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace fluxel {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

class OutputFileTest : public testing::Test {
protected:
    // Members initialise in declaration order, so scratch exists before directory refers into it.
    const ScratchDirectory scratch{"output-test"};
    const fs::path& directory = scratch.path();

    std::string path(const std::string& name) const { return scratch.file(name); }

    // Writes and commits in one step, so any FileWriteError comes out of this call.
    static void Write(const std::string& target, const std::string& content)
    {
        OutputFile file(target);
        file.write(content.data(), content.size());
        file.commit();
    }

};

TEST_F(OutputFileTest, AFailureNamesThePathAndTheSystemError)
{
    fs::create_directory(directory / "folder");
    // The two links point at each other, so resolving either fails with ELOOP. /dev/full fails
    // every write with ENOSPC.
    fs::create_symlink("loop-b", directory / "loop-a");
    fs::create_symlink("loop-a", directory / "loop-b");
    fs::create_symlink("/dev/full", directory / "full");
    const struct {
        std::string target;
        int errorCode;
    } cases[] = {
        {path("missing/x.pgm"), ENOENT},
        {path("folder"), EISDIR},
        {path("folder/"), EISDIR},
        {path("loop-a"), ELOOP},
        {path("full"), ENOSPC},
    };
    for (const auto& c : cases) {
        try {
            Write(c.target, "bytes");
            ADD_FAILURE() << c.target << " was written";
        } catch (const FileWriteError& error) {
            EXPECT_EQ(error.path(), c.target);
            EXPECT_EQ(error.errorCode(), c.errorCode) << c.target;
            EXPECT_EQ(std::string(error.what()), "cannot write " + c.target + ": " + std::strerror(c.errorCode));
        }
    }
    // Only the test's own entries remain: no temporary file is left behind, and full is still a
    // link.
    EXPECT_EQ(FilesIn(directory), (std::vector<std::string>{"folder", "full", "loop-a", "loop-b"}));
    // Trying to write to the folder put nothing inside it.
    EXPECT_TRUE(fs::is_empty(directory / "folder"));
}

TEST_F(OutputFileTest, APngTextPngDoesNotAllowFailsTheFile)
{
    HeightMap map(4, 4);
    Palette palette{};
    // PNG keywords must be 1 to 79 bytes long, with no leading, trailing or doubled space and no
    // control character. The last case has a value with an embedded zero byte.
    const PngText refused[] = {
        {"", "no keyword"},
        {std::string(80, 'k'), "a keyword too long"},
        {" Lead", "a space first"},
        {"Trail ", "a space last"},
        {"Two  Spaces", "two spaces together"},
        {"Tab\tKey", "a control character"},
        {"Key", std::string("a zero\0byte", 12)},
    };
    for (const PngText& text : refused) {
        const std::string target = path("bad.png");
        try {
            WriteIndexedPng(target, map, palette, StaticIndexTable(), {{"Software", "Fluxel"}, text});
            ADD_FAILURE() << "written with " << text.Key;
        } catch (const FileWriteError& error) {
            // No system call failed, so the code is 0, yet the message keeps the usual prefix and
            // names the keyword.
            EXPECT_EQ(error.errorCode(), 0);
            EXPECT_EQ(error.path(), target);
            const std::string message = error.what();
            EXPECT_TRUE(message.starts_with("cannot write " + target + ": ")) << message;
            EXPECT_NE(message.find("keyword"), std::string::npos) << message;
        }
        // A refused text must leave no file at all, not even a partial one.
        EXPECT_TRUE(fs::is_empty(directory)) << text.Key;
    }
    // The edges that are allowed.
    WriteIndexedPng(path("good.png"), map, palette, StaticIndexTable(),
                    {{std::string(79, 'k'), "longest"}, {"One Space", "inner"}, {"Caf\xE9", "Latin-1"}});
    // 79 bytes is the longest keyword allowed, and it reads back.
    EXPECT_EQ(ReadPng(path("good.png")).Texts.at(std::string(79, 'k')), "longest");
}

TEST_F(OutputFileTest, PngTextsReadBackUnchangedFromTheirChunks)
{
    // A valid UTF-8 value that is not plain ASCII goes into iTXt, even when every character lies
    // in the Latin-1 range. Plain ASCII and any byte sequence that is not valid UTF-8 go into tEXt
    // unchanged. The invalid cases are overlong forms, a surrogate, a code point past the Unicode
    // range, a cut-off sequence and a lone continuation byte.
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
    // An empty Rgb means the file could not be read, so the text lookups below would be
    // meaningless.
    ASSERT_FALSE(written.Rgb.empty());
    for (const auto& c : cases) {
        EXPECT_EQ(written.Texts.at(c.key), c.value) << c.key;
        EXPECT_EQ(written.TextChunks.at(c.key), c.chunk) << c.key;
    }
}

TEST_F(OutputFileTest, ALinkStaysAndTheFileItPointsAtIsReplacedInItsOwnDirectory)
{
    const fs::path other = directory / "other";
    const struct {
        const char* name;
        std::function<void()> make;
        std::string link;
        fs::path written; // the file the link chain ends at
    } cases[] = {
        {"relative in another directory", [&] { fs::create_symlink("other/a.pgm", directory / "a"); }, path("a"),
         other / "a.pgm"},
        {"absolute", [&] { fs::create_symlink(other / "b.pgm", directory / "b"); }, path("b"), other / "b.pgm"},
        {"chain of two",
         [&] {
             // The chain resolves as c to other/c1, then ../c2 (which is directory/c2), then
             // other/c3.pgm.
             fs::create_symlink("../c2", other / "c1");
             fs::create_symlink("other/c3.pgm", directory / "c2");
             fs::create_symlink("other/c1", directory / "c");
         },
         path("c"), other / "c3.pgm"},
        {"dangling", [&] { fs::create_symlink("other/new.pgm", directory / "d"); }, path("d"), other / "new.pgm"},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty directory with just the empty other folder inside it.
        fs::remove_all(directory);
        fs::create_directories(other);
        c.make();
        // The dangling link has no file at its end yet, so the write creates it.
        const bool existed = c.name != std::string("dangling");
        if (existed)
            std::ofstream(c.written) << "old";
        const fs::path linkTarget = fs::read_symlink(c.link);
        const auto before = FilesIn(directory);
        const auto otherBefore = FilesIn(other);

        Write(c.link, "new");
        EXPECT_TRUE(fs::is_symlink(c.link)) << c.name;
        EXPECT_EQ(fs::read_symlink(c.link), linkTarget) << c.name;
        EXPECT_EQ(ReadFile(c.written), "new") << c.name;
        // No temporary file may remain beside the link. It belongs in the directory of the file
        // the link ends at.
        EXPECT_EQ(FilesIn(directory), before) << c.name;
        auto otherAfter = otherBefore;
        if (!existed) {
            otherAfter.push_back(c.written.filename().string());
            std::sort(otherAfter.begin(), otherAfter.end());
        }
        EXPECT_EQ(FilesIn(other), otherAfter) << c.name;
    }
}

TEST_F(OutputFileTest, AReplacedFileKeepsItsModeAndItsOwner)
{
    // 0444 checks that a read-only file is still replaced and stays read-only.
    for (const mode_t mode : {0640, 0600, 0604, 0755, 0444}) {
        const std::string target = path("kept");
        fs::remove(target);
        std::ofstream(target) << "old";
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        Write(target, "new");
        struct stat status {};
        ASSERT_EQ(stat(target.c_str(), &status), 0);
        // The 07777 mask compares the permission bits together with the setuid, setgid and sticky
        // bits.
        EXPECT_EQ(status.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(ReadFile(target), "new");
    }
    if (geteuid() != 0)
        GTEST_SKIP() << "the owner of a file can only be given away by root";
    const std::string target = path("owned");
    std::ofstream(target) << "old";
    ASSERT_EQ(chown(target.c_str(), 4321, 8765), 0);
    // The setgid bit must survive the replacement as well as the new owner and group.
    ASSERT_EQ(chmod(target.c_str(), 02750), 0);
    Write(target, "new");
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 8765u);
    EXPECT_EQ(status.st_mode & 07777, 02750u);
}

} // namespace
} // namespace fluxel
