#pragma once

#include "gimp_palette.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace fluxel {

// The files Fluxel writes, told apart by the output name's extension: the
// one table fluxel-render and the window's save dialogs read.
enum class OutputFormat { Png, Ppm, Pgm, Html, Mp4, WebM, Gpl };

// What a file holds: one picture, a loop of the colour rotation, or the palette alone.
enum class OutputKind { Picture, Animation, Palette };

struct OutputFormatInfo {
    OutputFormat Format;
    std::string_view Extension; // with its dot, lower case
    OutputKind Kind;
};

inline constexpr std::array<OutputFormatInfo, 7> kOutputFormats = {{
    {OutputFormat::Png, ".png", OutputKind::Picture},
    {OutputFormat::Ppm, ".ppm", OutputKind::Picture},
    {OutputFormat::Pgm, ".pgm", OutputKind::Picture},
    {OutputFormat::Html, ".html", OutputKind::Animation},
    {OutputFormat::Mp4, ".mp4", OutputKind::Animation},
    {OutputFormat::WebM, ".webm", OutputKind::Animation},
    {OutputFormat::Gpl, kPaletteFileExtension, OutputKind::Palette},
}};

// The format a path's extension names, in any ASCII letter case; nothing
// for a path without one of the table's extensions, or, where a kind is
// given, without one of that kind's.
std::optional<OutputFormat> OutputFormatOf(std::string_view path, std::optional<OutputKind> kind = std::nullopt);

// The extensions of one kind of file, or of all (kind empty), for messages
// in the language of the last word: ".png, .ppm or .pgm", ".png, .ppm oder .pgm".
std::string ExtensionList(std::optional<OutputKind> kind = std::nullopt, std::string_view lastWord = "or");

} // namespace fluxel
