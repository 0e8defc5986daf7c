/*
 * Matches a path's extension against the kOutputFormats table, optionally for one kind, and lists
 * a kind's extensions in the table's order.
 */
#include "output_formats.h"

#include "ascii.h"

#include <vector>

namespace fluxel {

std::optional<OutputFormat> OutputFormatOf(std::string_view path, std::optional<OutputKind> kind)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // A dot before the last slash is in a folder's name: "shots.v2/out" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::nullopt;
    // Keeps the dot, as the table's extensions do.
    const std::string extension = AsciiLowered(path.substr(dot));
    for (const OutputFormatInfo& info : kOutputFormats)
        if (info.Extension == extension && (!kind || info.Kind == *kind))
            return info.Format;
    return std::nullopt;
}

std::string ExtensionList(std::optional<OutputKind> kind, std::string_view lastWord)
{
    std::vector<std::string_view> extensions;
    for (const OutputFormatInfo& info : kOutputFormats)
        if (!kind || info.Kind == *kind)
            extensions.push_back(info.Extension);
    std::string list;
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        // Only the last of several extensions follows lastWord: three give ".png, .ppm or .pgm",
        // and one gives just ".png".
        if (i > 0 && i + 1 == extensions.size())
            list.append(" ").append(lastWord).append(" ");
        else if (i > 0)
            list.append(", ");
        list.append(extensions[i]);
    }
    return list;
}

} // namespace fluxel
