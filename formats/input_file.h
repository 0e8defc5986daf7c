#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace fluxel {

using FilePointer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A file opened for reading, or why not: ErrorCode is errno's value, EISDIR
// for a folder, and 0 for a pipe, device or socket.
struct InputFile {
    FilePointer File{nullptr, std::fclose};
    int ErrorCode = 0;
};

// Opens path for reading only when it is a regular file: opening a pipe
// would wait for a writer, and a device may do something on being opened.
// Checked again on the file opened, which does not wait, in case the name
// changed in between.
InputFile OpenRegularFile(const std::string& path);

} // namespace fluxel
