/*
 * Tests OutputFile, which writes bytes to a path and is finished with commit. A failure throws
 * FileWriteError carrying the path and the system error, and leaves no extra file behind. When the
 * path is a symlink, the link stays and the file at the end of its chain is replaced. A replaced
 * file keeps its mode and owner. On tmpfs, large writes, space reserved ahead and a FileSizeLimit
 * are checked. Each test works in its own ScratchDirectory and inspects the result with FilesIn
 * and ReadFile.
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

#include <linux/magic.h>
#include <random>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace fluxel {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// scratch is declared before directory, so it is built first. Members are constructed in
// declaration order, so swapping them would bind the reference to a path not yet made.
class OutputFileTest : public testing::Test {
protected:
    const ScratchDirectory scratch{"output-test"};
    const fs::path& directory = scratch.path();

    std::string path(const std::string& name) const { return scratch.file(name); }

    // Writes the whole content in one call, then commits, so a throw from either step reaches the
    // caller.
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
    fs::create_symlink("loop-b", directory / "loop-a");
    fs::create_symlink("loop-a", directory / "loop-b");
    // /dev/full can be opened, but every write to it fails with ENOSPC.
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
    // The cases cover a missing parent folder (ENOENT), a folder with or without a trailing slash
    // (EISDIR), a loop of links (ELOOP) and a full device (ENOSPC).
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
    // Only the entries made at the start remain, so no failed write leaves a temporary file in the
    // directory or in the folder.
    EXPECT_EQ(FilesIn(directory), (std::vector<std::string>{"folder", "full", "loop-a", "loop-b"}));
    EXPECT_TRUE(fs::is_empty(directory / "folder"));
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
             // Traced: c leads to other/c1, which leads to ../c2 (relative to other, so
             // directory/c2), which leads to other/c3.pgm (relative to directory).
             fs::create_symlink("../c2", other / "c1");
             fs::create_symlink("other/c3.pgm", directory / "c2");
             fs::create_symlink("other/c1", directory / "c");
         },
         path("c"), other / "c3.pgm"},
        {"dangling", [&] { fs::create_symlink("other/new.pgm", directory / "d"); }, path("d"), other / "new.pgm"},
    };
    for (const auto& c : cases) {
        // Each case starts from an emptied directory, so links from earlier cases cannot
        // interfere.
        fs::remove_all(directory);
        fs::create_directories(other);
        c.make();
        // Only the dangling link has no file at its end, so the write has to create one there.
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
        // The link's own directory must list the same entries before and after, so nothing is left
        // beside the link.
        EXPECT_EQ(FilesIn(directory), before) << c.name;
        auto otherAfter = otherBefore;
        // Only in the dangling case does a new file appear in other, and FilesIn is compared as a
        // sorted list.
        if (!existed) {
            otherAfter.push_back(c.written.filename().string());
            std::sort(otherAfter.begin(), otherAfter.end());
        }
        EXPECT_EQ(FilesIn(other), otherAfter) << c.name;
    }
}

TEST_F(OutputFileTest, AReplacedFileKeepsItsModeAndItsOwner)
{
    // The modes include a read-only file (0444) that must still be replaceable.
    for (const mode_t mode : {0640, 0600, 0604, 0755, 0444}) {
        const std::string target = path("kept");
        fs::remove(target);
        std::ofstream(target) << "old";
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        Write(target, "new");
        struct stat status {};
        ASSERT_EQ(stat(target.c_str(), &status), 0);
        // Masking with 07777 keeps the permission and special bits and drops the file-type bits.
        EXPECT_EQ(status.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(ReadFile(target), "new");
    }
    if (geteuid() != 0)
        GTEST_SKIP() << "the owner of a file can only be given away by root";
    const std::string target = path("owned");
    std::ofstream(target) << "old";
    // These ids belong to neither the test's user nor root, so a kept owner cannot come about by
    // chance. The setgid bit in 02750 must also survive the change of owner.
    ASSERT_EQ(chown(target.c_str(), 4321, 8765), 0);
    ASSERT_EQ(chmod(target.c_str(), 02750), 0);
    Write(target, "new");
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 8765u);
    EXPECT_EQ(status.st_mode & 07777, 02750u);
}

// Into tmpfs, large writes go through a mapping: their bytes land where
// write() would put them, between small writes and at any offset, with
// their space reserved before or not, and a limit on the file's size fails
// them and leaves no file.
TEST(OutputFileInMemory, LargeWritesLandInPlaceAndALimitFailsThemWithoutAFile)
{
    struct statfs fileSystem {};
    if (statfs("/dev/shm", &fileSystem) != 0 || fileSystem.f_type != TMPFS_MAGIC)
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    const ScratchDirectory scratch("output-memory-test", "/dev/shm");
    // A fixed seed gives the same bytes on every run.
    std::mt19937 random(7);
    const auto bytes = [&](std::size_t size) {
        std::string made(size, '\0');
        for (char& byte : made)
            byte = char(random());
        return made;
    };
    // Between a short header and a short tail there are 3 MiB + 5 bytes, one byte, and 2 MiB. The
    // odd sizes make later writes start at unaligned offsets.
    const std::vector<std::string> pieces = {"P5\n7 7\n255\n", bytes(3 << 20 | 5), "x", bytes(2 << 20), "end"};
    const std::string target = scratch.file("large.pgm");
    {
        OutputFile file(target);
        for (const std::string& piece : pieces)
            file.write(piece.data(), piece.size());
        file.commit();
    }
    std::string whole;
    for (const std::string& piece : pieces)
        whole += piece;
    // EXPECT_TRUE with == reports a mismatch without printing megabytes of bytes.
    EXPECT_TRUE(ReadFile(target) == whole);

    // Space reserved while something else goes on: the same bytes, and
    // what was reserved past them goes back.
    const std::string reserved = scratch.file("reserved.pgm");
    {
        OutputFile file(reserved);
        ASSERT_TRUE(file.reservesAhead(8 << 20));
        file.reserve(8 << 20);
        for (const std::string& piece : pieces)
            file.write(piece.data(), piece.size());
        file.commit();
    }
    EXPECT_TRUE(ReadFile(reserved) == whole);
    struct stat status {};
    ASSERT_EQ(stat(reserved.c_str(), &status), 0);
    // st_blocks counts 512-byte units. The file holds about 5 MiB, so staying under its size plus
    // 64 KiB shows that most of the 8 MiB reservation was given back.
    EXPECT_LT(std::uint64_t(status.st_blocks) * 512, whole.size() + (64 << 10));
    fs::remove(reserved);

    fs::remove(target);
    try {
        // Under a 1 MiB limit, a single write of more than 3 MiB must fail with EFBIG.
        const FileSizeLimit limit(1 << 20);
        OutputFile file(target);
        file.write(pieces[1].data(), pieces[1].size());
        ADD_FAILURE() << "written past the limit";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.errorCode(), EFBIG);
    }
    // target and reserved were both removed above, so an empty folder means the failed write left
    // no file behind.
    EXPECT_TRUE(fs::is_empty(scratch.path()));
}

} // namespace
} // namespace fluxel
