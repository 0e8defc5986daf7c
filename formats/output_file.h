#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace fluxel {

// A file that could not be written. what() is an English message for the
// command line ("cannot write PATH: REASON"); path() and errorCode() let the
// window say the same in the user's language.
class FileWriteError : public std::runtime_error {
public:
    FileWriteError(std::string message, std::string path, int errorCode);

    // The path as the caller gave it.
    const std::string& path() const { return path_; }
    // The errno value of the failure, 0 when it was no system error (the
    // PNG format refusing a text, say).
    int errorCode() const { return errorCode_; }

private:
    std::string path_;
    int errorCode_;
};

// A file that appears at its path only complete, or not at all.
//
// It is written unnamed in the target's directory (O_TMPFILE) and given the
// target's name by commit(), with one link, or with a link under a
// temporary name renamed over an existing target; so a run that ends early,
// even by SIGKILL, leaves nothing behind. The data are synced to the disk
// before the name is given, and the directory after, so that after a power
// cut the name holds the old file or the complete new one. Where the file system has no
// unnamed files it is written under a temporary name, which SIGINT, SIGTERM
// and SIGHUP remove before ending the process as the signal would have.
//
// A symbolic link is kept: the file it points to is replaced, in its own
// directory. A replaced file keeps its permission bits, and its owner and
// group where the process may set them; a new file gets 0666 less the
// umask. A target that exists but is no regular file (a device, a pipe) is
// written straight into.
//
// A file size limit fails the write like a full disk: the first OutputFile
// makes the process ignore SIGXFSZ, unless it handles that signal itself.
class OutputFile {
public:
    // Throws FileWriteError when the file cannot be created.
    explicit OutputFile(std::string path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Without commit(), the file is dropped.
    ~OutputFile();

    const std::string& path() const { return path_; }

    // Throws FileWriteError; the file is dropped then.
    void write(const void* data, std::size_t size);

    // Whether reserve() finds the space for a file of this size ahead.
    bool reservesAhead(std::uint64_t size) const;
    // Finds the space for the first size bytes now, so that writing them
    // need not (see writeMapped); for another thread to call while this
    // one makes what is written, and done before the first write. Where
    // the space cannot be found ahead, the writes find it as they go.
    void reserve(std::uint64_t size) noexcept;

    // Gives the complete file its name. Throws FileWriteError.
    void commit();

    // Drops the file and throws FileWriteError for the system error met
    // last, or, when there was none, for reason.
    [[noreturn]] void fail(const std::string& reason);

private:
    // write() without the exception: false on a failure, kept in error_.
    bool tryWrite(const void* data, std::size_t size) noexcept;
    bool flush() noexcept;
    bool writeOut(const char* data, std::size_t size) noexcept;
    enum class Mapped { Written, Failed, NotTaken };
    Mapped writeMapped(const char* data, std::size_t size) noexcept;
    [[noreturn]] void failWithError(int errorCode);
    void discard() noexcept;

    std::string path_;
    int directory_ = -1;     // the directory the file is named in
    std::string name_;       // the target's name there
    std::string temporary_;  // the temporary name, while one exists
    int pendingSlot_ = -1;   // its entry among the names signals remove
    int descriptor_ = -1;
    bool unnamed_ = false;
    bool inMemory_ = false;  // an unnamed file on tmpfs
    std::uint64_t reserved_ = 0;
    int error_ = 0;          // the errno of the write that failed
    std::vector<char> buffer_;
    std::size_t buffered_ = 0;
};

} // namespace fluxel
