#include "output_file.h"

#include "worker_pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace fluxel {

FileWriteError::FileWriteError(std::string message, std::string path, int errorCode)
    : std::runtime_error(std::move(message)), path_(std::move(path)), errorCode_(errorCode)
{
}

namespace {

// Large enough that a picture tens of megabytes long takes few system calls.
constexpr std::size_t kBufferBytes = 1 << 16;

// From this size on, a write into memory (tmpfs) is copied by the pool's
// threads (see OutputFile::writeMapped); each copies at least this much.
constexpr std::size_t kMappedFromBytes = std::size_t(1) << 20;

// The temporary names that exist at the moment, so that a signal ending the
// process can remove them. The signal handler reads the slots without a
// lock: a slot's name is complete before its directory is set, and its
// directory is cleared before the name changes.
struct PendingName {
    std::atomic<int> directory{-1};
    char name[NAME_MAX + 1] = {};
};

constexpr std::array kCleanedUpSignals = {SIGINT, SIGTERM, SIGHUP};

std::mutex pendingMutex;
std::array<PendingName, 16> pendingNames;
int pendingCount = 0;
std::array<struct sigaction, kCleanedUpSignals.size()> previousActions;
std::array<bool, kCleanedUpSignals.size()> handled;

extern "C" void RemovePendingNamesAndEnd(int signal)
{
    const int savedErrno = errno;
    for (PendingName& pending : pendingNames) {
        const int directory = pending.directory.load();
        if (directory >= 0)
            unlinkat(directory, pending.name, 0);
    }
    // The signal's own action, which ends the process, once this handler
    // returns and unblocks it.
    for (std::size_t i = 0; i < kCleanedUpSignals.size(); ++i)
        if (kCleanedUpSignals[i] == signal)
            sigaction(signal, &previousActions[i], nullptr);
    raise(signal);
    errno = savedErrno;
}

void InstallHandlers()
{
    struct sigaction action {};
    action.sa_handler = RemovePendingNamesAndEnd;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kCleanedUpSignals.size(); ++i) {
        sigaction(kCleanedUpSignals[i], nullptr, &previousActions[i]);
        // An ignored signal ends nothing, so it stays ignored.
        handled[i] = previousActions[i].sa_handler != SIG_IGN;
        if (handled[i])
            sigaction(kCleanedUpSignals[i], &action, nullptr);
    }
}

void RestoreHandlers()
{
    for (std::size_t i = 0; i < kCleanedUpSignals.size(); ++i)
        if (handled[i])
            sigaction(kCleanedUpSignals[i], &previousActions[i], nullptr);
}

// From now on the signals that end a process politely remove name from
// directory. Returns the slot for ForgetPendingName, -1 when all are taken.
int AddPendingName(int directory, const std::string& name)
{
    const std::lock_guard lock(pendingMutex);
    for (std::size_t i = 0; i < pendingNames.size(); ++i) {
        PendingName& pending = pendingNames[i];
        if (pending.directory.load() < 0) {
            std::memcpy(pending.name, name.c_str(), name.size() + 1);
            pending.directory.store(directory);
            if (pendingCount++ == 0)
                InstallHandlers();
            return int(i);
        }
    }
    return -1;
}

void ForgetPendingName(int slot)
{
    if (slot < 0)
        return;
    const int savedErrno = errno;
    const std::lock_guard lock(pendingMutex);
    pendingNames[std::size_t(slot)].directory.store(-1);
    if (--pendingCount == 0)
        RestoreHandlers();
    errno = savedErrno;
}

// A name no one else is likely to pick, short so that any target name the
// file system takes leaves room for it.
std::string TemporaryName()
{
    thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = ".fluxel-";
    for (int i = 0; i < 10; ++i)
        name += kDigits[random() % 36];
    return name;
}

// Tries fresh temporary names until make(name) does not fail with EEXIST;
// returns make's result, the name in name.
template <typename Make>
int WithTemporaryName(std::string& name, const Make& make)
{
    for (;;) {
        name = TemporaryName();
        const int result = make(name);
        if (result >= 0 || errno != EEXIST)
            return result;
    }
}

void IgnoreFileSizeSignal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGXFSZ, SIG_IGN);
    });
}

// The file a chain of symbolic links ends at, which need not exist yet.
// Sets errno and returns an empty string for a loop.
std::string FinalTarget(std::string path)
{
    for (int links = 0;; ++links) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        if (links == 40) {
            errno = ELOOP;
            return {};
        }
        std::array<char, PATH_MAX> link{};
        const ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length < 0 || std::size_t(length) == link.size())
            return path; // the open that follows reports it
        const std::string target(link.data(), std::size_t(length));
        const std::size_t slash = path.rfind('/');
        path = target.starts_with('/') || slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
    }
}

bool IsNameOfAFile(const std::string& name)
{
    return !name.empty() && name != "." && name != "..";
}

std::string ProcessFdPath(int descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor);
}

} // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path))
{
    IgnoreFileSizeSignal();
    const std::string target = FinalTarget(path_);
    if (target.empty())
        failWithError(errno);
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        descriptor_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (descriptor_ < 0)
            failWithError(errno);
        buffer_.resize(kBufferBytes);
        return;
    }

    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    name_ = slash == std::string::npos ? target : target.substr(slash + 1);
    if (!IsNameOfAFile(name_))
        failWithError(EISDIR);
    // Readable, so that the new name can be synced; a folder that may be
    // written but not read is still written in, without that sync.
    directory_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_ < 0 && errno == EACCES)
        directory_ = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory_ < 0)
        failWithError(errno);

    // The mode is the umask's business for a new file; the kernel applies it.
    // Readable too, as a mapping of it needs (see writeMapped).
    descriptor_ = openat(directory_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    unnamed_ = descriptor_ >= 0;
    if (unnamed_ && access(ProcessFdPath(descriptor_).c_str(), F_OK) != 0) {
        // Without /proc the unnamed file could not be linked in the end.
        close(std::exchange(descriptor_, -1));
        unnamed_ = false;
    } else if (!unnamed_ && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        failWithError(errno);
    }
    if (!unnamed_) {
        descriptor_ = WithTemporaryName(temporary_, [&](const std::string& name) {
            pendingSlot_ = AddPendingName(directory_, name);
            const int descriptor = openat(directory_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor < 0)
                ForgetPendingName(std::exchange(pendingSlot_, -1));
            return descriptor;
        });
        if (descriptor_ < 0) {
            temporary_.clear();
            failWithError(errno);
        }
    }
    if (exists) {
        // Owner and group first, as changing them may clear set-id bits;
        // where they cannot be kept, neither are those bits.
        const bool ownerKept = fchown(descriptor_, existing.st_uid, existing.st_gid) == 0;
        fchmod(descriptor_, existing.st_mode & (ownerKept ? 07777 : 0777));
    }
    struct statfs fileSystem {};
    inMemory_ = unnamed_ && fstatfs(descriptor_, &fileSystem) == 0 && fileSystem.f_type == TMPFS_MAGIC;
    buffer_.resize(kBufferBytes);
}

OutputFile::~OutputFile()
{
    discard();
}

bool OutputFile::writeOut(const char* data, std::size_t size) noexcept
{
    // One thread copies faster through write(), into pages found before
    // or not, than through a mapping's page faults.
    if (inMemory_ && size >= kMappedFromBytes && ProcessorsAtHand() > 1) {
        const Mapped mapped = writeMapped(data, size);
        if (mapped != Mapped::NotTaken)
            return mapped == Mapped::Written;
    }
    while (size > 0) {
        const ssize_t written = ::write(descriptor_, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error_ = written < 0 ? errno : EIO;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// A write into tmpfs copies page after page on one thread, and allocates
// and clears each page as it goes: an 8K picture's 33 MB took 12 to 20 ms.
// Allocated beforehand in one call (fallocate), the pages are then filled
// through a mapping by all the pool's threads, in about a third of that.
// The space is taken before any page is touched, so a full file system
// fails the write as write() would, and never the copy; only this process
// can reach the unnamed file, so nobody shrinks it under the mapping.
OutputFile::Mapped OutputFile::writeMapped(const char* data, std::size_t size) noexcept
{
    const off_t start = lseek(descriptor_, 0, SEEK_CUR);
    if (start < 0)
        return Mapped::NotTaken;
    // Space reserved before only needs the file to grow over it.
    const off_t end = start + off_t(size);
    const bool reserved = std::uint64_t(end) <= reserved_;
    if (reserved ? ftruncate(descriptor_, end) != 0 : fallocate(descriptor_, 0, start, off_t(size)) != 0) {
        if (!reserved && errno != ENOSPC && errno != EFBIG && errno != EDQUOT)
            return Mapped::NotTaken;
        error_ = errno;
        return Mapped::Failed;
    }
    const std::size_t lead = std::size_t(start) % std::size_t(sysconf(_SC_PAGESIZE));
    void* mapping = mmap(nullptr, lead + size, PROT_WRITE, MAP_SHARED, descriptor_, start - off_t(lead));
    if (mapping == MAP_FAILED)
        return Mapped::NotTaken; // the space stays allocated, and write() fills it
    char* const to = static_cast<char*>(mapping) + lead;
    try {
        const std::size_t parts = std::max<std::size_t>(
            1, std::min(size / kMappedFromBytes, std::size_t(WorkerPool::instance().threadCount())));
        const std::size_t partBytes = (size + parts - 1) / parts;
        RunOnPool(int(parts), [&](int part) {
            const std::size_t from = std::size_t(part) * partBytes;
            std::memcpy(to + from, data + from, std::min(partBytes, size - from));
        });
    } catch (...) {
        // No pool to be had (no memory for its work): the copy on this thread.
        std::memcpy(to, data, size);
    }
    munmap(mapping, lead + size);
    if (lseek(descriptor_, end, SEEK_SET) < 0) {
        error_ = errno;
        return Mapped::Failed;
    }
    return Mapped::Written;
}

bool OutputFile::flush() noexcept
{
    if (error_ != 0)
        return false;
    const std::size_t size = std::exchange(buffered_, 0);
    return writeOut(buffer_.data(), size);
}

bool OutputFile::tryWrite(const void* data, std::size_t size) noexcept
{
    if (error_ != 0)
        return false;
    const char* bytes = static_cast<const char*>(data);
    if (buffered_ + size > buffer_.size()) {
        if (!flush())
            return false;
        if (size >= buffer_.size())
            return writeOut(bytes, size);
    }
    std::memcpy(buffer_.data() + buffered_, bytes, size);
    buffered_ += size;
    return true;
}

void OutputFile::write(const void* data, std::size_t size)
{
    if (!tryWrite(data, size))
        failWithError(error_);
}

bool OutputFile::reservesAhead(std::uint64_t size) const
{
    return inMemory_ && size >= kMappedFromBytes;
}

void OutputFile::reserve(std::uint64_t size) noexcept
{
    // Past the end, where the file's size does not change: a run that ends
    // early leaves no file longer than what was written.
    if (reservesAhead(size) && fallocate(descriptor_, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) == 0)
        reserved_ = size;
}

void OutputFile::commit()
{
    if (!flush())
        failWithError(error_);
    // Space reserved past what was written goes back.
    if (const off_t end = lseek(descriptor_, 0, SEEK_CUR); end >= 0 && std::uint64_t(end) < reserved_)
        fallocate(descriptor_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, end, off_t(reserved_ - std::uint64_t(end)));
    // The data reach the disk before the name does: after a power cut the
    // name holds the old file or the complete new one, never an empty one.
    if (directory_ >= 0 && fdatasync(descriptor_) != 0)
        failWithError(errno);
    if (directory_ < 0) {
        if (close(std::exchange(descriptor_, -1)) != 0)
            failWithError(errno);
        return;
    }
    if (unnamed_) {
        const std::string source = ProcessFdPath(descriptor_);
        if (linkat(AT_FDCWD, source.c_str(), directory_, name_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno != EEXIST)
                failWithError(errno);
            // The target exists: only the rename below replaces it, at once.
            const int linked = WithTemporaryName(temporary_, [&](const std::string& name) {
                pendingSlot_ = AddPendingName(directory_, name);
                const int result = linkat(AT_FDCWD, source.c_str(), directory_, name.c_str(), AT_SYMLINK_FOLLOW);
                if (result != 0)
                    ForgetPendingName(std::exchange(pendingSlot_, -1));
                return result;
            });
            if (linked != 0) {
                temporary_.clear();
                failWithError(errno);
            }
        }
        close(std::exchange(descriptor_, -1));
    } else if (close(std::exchange(descriptor_, -1)) != 0) {
        failWithError(errno);
    }
    if (!temporary_.empty()) {
        if (renameat(directory_, temporary_.c_str(), directory_, name_.c_str()) != 0)
            failWithError(errno);
        temporary_.clear();
        ForgetPendingName(std::exchange(pendingSlot_, -1));
    }
    // And the name itself, new or replacing another. (EBADF: a folder that
    // could not be opened for reading.)
    if (fsync(directory_) != 0 && errno != EBADF && errno != EINVAL)
        failWithError(errno);
    close(std::exchange(directory_, -1));
}

void OutputFile::fail(const std::string& reason)
{
    if (error_ != 0)
        failWithError(error_);
    discard();
    throw FileWriteError("cannot write " + path_ + ": " + reason, path_, 0);
}

void OutputFile::failWithError(int errorCode)
{
    discard();
    throw FileWriteError("cannot write " + path_ + ": " + std::strerror(errorCode), path_, errorCode);
}

void OutputFile::discard() noexcept
{
    if (descriptor_ >= 0)
        close(std::exchange(descriptor_, -1));
    if (!temporary_.empty())
        unlinkat(directory_, temporary_.c_str(), 0);
    temporary_.clear();
    ForgetPendingName(std::exchange(pendingSlot_, -1));
    if (directory_ >= 0)
        close(std::exchange(directory_, -1));
}

} // namespace fluxel
