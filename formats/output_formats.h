#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace fluxel {

// The files Fluxel writes, told apart by the output name's extension: the
// one table fluxel-render and the window's save dialogs read.
enum class OutputFormat { Png, Ppm, Pgm, Html, Mp4, WebM };

struct OutputFormatInfo {
    OutputFormat Format;
    std::string_view Extension; // with its dot, lower case
    bool Animated;              // a loop of the colour rotation rather than one picture
};

inline constexpr std::array<OutputFormatInfo, 6> kOutputFormats = {{
    {OutputFormat::Png, ".png", false},
    {OutputFormat::Ppm, ".ppm", false},
    {OutputFormat::Pgm, ".pgm", false},
    {OutputFormat::Html, ".html", true},
    {OutputFormat::Mp4, ".mp4", true},
    {OutputFormat::WebM, ".webm", true},
}};

// The format a path's extension names, in any ASCII letter case; nothing
// for a path without one of the table's extensions.
std::optional<OutputFormat> OutputFormatOf(std::string_view path);

// The extensions of the still formats, or of the animated ones, or of all
// (animated empty), for messages in the language of the last word:
// ".png, .ppm or .pgm", ".png, .ppm oder .pgm".
std::string ExtensionList(std::optional<bool> animated = std::nullopt, std::string_view lastWord = "or");

} // namespace fluxel
