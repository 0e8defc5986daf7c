// fluxel-render's argument handling, with argument lists cut from the input
// at each NUL or newline: every list either succeeds (status 0) or is
// refused with status 2 and a message, and a failure leaves no file behind.
// Each run starts in an empty working directory.

#include "render_command.h"
#include "render_options.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxArguments = 12;
// Keeps each run quick; larger pictures only take longer.
constexpr long long kMaxPixels = 64 * 64;

std::vector<std::string> SplitArguments(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        const char c = char(data[i]);
        if (c != '\0' && c != '\n') {
            arguments.back() += c;
        } else if (arguments.size() < kMaxArguments) {
            arguments.emplace_back();
        } else {
            break;
        }
    }
    if (size == 0)
        arguments.clear();
    return arguments;
}

// Small pictures only, and written inside the working directory.
bool IsSmallAndStaysInside(const std::vector<std::string>& arguments)
{
    fluxel::RenderOptions options;
    try {
        options = fluxel::ParseRenderOptions(arguments);
    } catch (const std::exception&) {
        return true; // refused before anything is written
    }
    if (options.Requested != fluxel::RenderOptions::Action::Render)
        return true;
    const fs::path output = options.Output;
    for (const fs::path& part : output)
        if (part == "..")
            return false;
    return output.is_relative() && (long long)options.Recipe.Width * options.Recipe.Height <= kMaxPixels;
}

fs::path WorkingDirectory()
{
    static const fs::path directory = [] {
        std::string pattern = (fs::temp_directory_path() / "fluxel-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        return fs::path(pattern);
    }();
    return directory;
}

void Require(bool condition, const std::vector<std::string>& arguments, int status, const std::string& err,
             const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fluxel-render");
    for (const std::string& argument : arguments)
        std::fprintf(stderr, " [%s]", argument.c_str());
    std::fprintf(stderr, "\nstatus %d, error stream:\n%s\n%s\n", status, err.c_str(), what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> arguments = SplitArguments(data, size);
    if (!IsSmallAndStaysInside(arguments))
        return -1;

    const fs::path directory = WorkingDirectory();
    const fs::path previous = fs::current_path();
    fs::current_path(directory);
    std::ostringstream out, err;
    const int status = fluxel::RunRenderCommand(arguments, out, err);
    fs::current_path(previous);

    std::size_t filesLeft = 0;
    for (const auto& entry : fs::directory_iterator(directory)) {
        ++filesLeft;
        fs::remove_all(entry.path());
    }
    Require(status == 0 || status == 2, arguments, status, err.str(), "the status is 0 or 2");
    Require(status == 0 || err.str().starts_with("fluxel-render: "), arguments, status, err.str(),
            "a refusal says why");
    Require(status == 0 || filesLeft == 0, arguments, status, err.str(), "a failure leaves no file");
    Require(filesLeft <= 1, arguments, status, err.str(), "at most the output file is left");
    return 0;
}
