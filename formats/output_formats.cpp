#include "output_formats.h"

#include "ascii.h"

#include <algorithm>
#include <vector>

namespace fluxel {

const OutputFormatInfo& InfoOf(OutputFormat format)
{
    return *std::find_if(kOutputFormats.begin(), kOutputFormats.end(),
                         [&](const OutputFormatInfo& info) { return info.Format == format; });
}

std::optional<OutputFormat> OutputFormatOf(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::nullopt;
    const std::string extension = AsciiLowered(path.substr(dot));
    for (const OutputFormatInfo& info : kOutputFormats)
        if (info.Extension == extension)
            return info.Format;
    return std::nullopt;
}

std::string ExtensionList(std::optional<bool> animated)
{
    std::vector<std::string_view> extensions;
    for (const OutputFormatInfo& info : kOutputFormats)
        if (!animated || info.Animated == *animated)
            extensions.push_back(info.Extension);
    std::string list;
    for (std::size_t i = 0; i < extensions.size(); ++i)
        list.append(i == 0 ? "" : i + 1 == extensions.size() ? " or " : ", ").append(extensions[i]);
    return list;
}

} // namespace fluxel
