/*
 * Opens a path for reading only if it is a regular file, checking with stat before open and with
 * fstat after, so a path replaced in between is still refused. A refusal returns an InputFile with
 * no File and ErrorCode set to errno, to EISDIR for a directory, or to 0 for other kinds.
 */
#include "input_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fluxel {

namespace {

InputFile Refused(int errorCode)
{
    InputFile refused;
    refused.ErrorCode = errorCode;
    return refused;
}

// 0 for a regular file, else what OpenRegularFile reports.
int RefusalOf(const struct stat& status)
{
    if (S_ISREG(status.st_mode))
        return 0;
    return S_ISDIR(status.st_mode) ? EISDIR : -1;
}

} // namespace

InputFile OpenRegularFile(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return Refused(errno);
    if (const int refusal = RefusalOf(status); refusal != 0)
        return Refused(refusal < 0 ? 0 : refusal);
    // O_NONBLOCK keeps open from waiting on a FIFO swapped in after the stat.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return Refused(errno);
    InputFile opened;
    opened.File.reset(fdopen(descriptor, "rb"));
    if (!opened.File) {
        const int errorCode = errno;
        close(descriptor);
        return Refused(errorCode);
    }
    if (fstat(descriptor, &status) != 0)
        return Refused(errno);
    if (const int refusal = RefusalOf(status); refusal != 0)
        return Refused(refusal < 0 ? 0 : refusal);
    return opened;
}

} // namespace fluxel
