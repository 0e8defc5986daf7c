#pragma once

// What the tests share: pictures made the program's way, scratch
// directories, and decoders for the files the programs write.

#include "generator.h"
#include "palettes.h"

#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fluxel::testing_support {

inline HeightMap GeneratedMap(int width, int height, std::int32_t factor, std::uint32_t seed,
                              Tiling tiling = Tiling::Plain)
{
    HeightMap map(width, height);
    RandomSource random{seed};
    GenerateMap(map, random, factor, width < height, tiling);
    return map;
}

// A map's cells as plain bytes, to compare with bytes read from a file.
inline std::vector<std::uint8_t> CellBytes(const HeightMap& map)
{
    return {map.Cells.begin(), map.Cells.end()};
}

inline Palette StoredPalette(const std::string& name)
{
    Palette palette;
    LoadStoredPalette(palette, name);
    return palette;
}

// The names in a folder, sorted.
inline std::vector<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An empty directory of the test's own, removed with all in it at the end.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& name,
                              const std::filesystem::path& parent = std::filesystem::temp_directory_path())
        : path_(parent / ("fluxel-" + name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Writes past the given size fail, as on a full disk, for root too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        const rlimit limited{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
        // Else the kernel's signal would end the process at the limit.
        savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedHandler_);
    }

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = nullptr;
};

struct RgbPicture {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgb; // empty when the file could not be read
    std::map<std::string, std::string> Texts;
    std::map<std::string, std::string> TextChunks; // the chunk each text came in: "tEXt", "zTXt" or "iTXt"
};

// The pixels and the chunks around them; false on a libpng error. Only this
// frame calls setjmp, and it holds no C++ objects a longjmp could skip.
inline bool ReadPngPixels(std::FILE* file, png_structp png, png_infop info, RgbPicture& picture)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_palette_to_rgb(png);
    png_set_strip_alpha(png);
    png_read_update_info(png, info);
    picture.Width = int(png_get_image_width(png, info));
    picture.Height = int(png_get_image_height(png, info));
    picture.Rgb.resize(std::size_t(picture.Width) * std::size_t(picture.Height) * 3);
    for (int y = 0; y < picture.Height; ++y)
        png_read_row(png, picture.Rgb.data() + std::size_t(y) * std::size_t(picture.Width) * 3, nullptr);
    png_read_end(png, info);
    return true;
}

inline RgbPicture ReadPng(const std::string& path)
{
    RgbPicture picture;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return picture;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!ReadPngPixels(file, png, info, picture)) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        picture.Rgb.clear();
        return picture;
    }
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
        const bool international = texts[i].compression >= PNG_ITXT_COMPRESSION_NONE;
        picture.Texts[texts[i].key] =
            std::string(texts[i].text, international ? texts[i].itxt_length : texts[i].text_length);
        picture.TextChunks[texts[i].key] = international                                     ? "iTXt"
                                           : texts[i].compression == PNG_TEXT_COMPRESSION_NONE ? "tEXt"
                                                                                               : "zTXt";
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return picture;
}

// Binary P5 or P6 as written by the program: one space or newline between
// the header fields, no comments.
inline RgbPicture ReadNetpbm(const std::string& path, const std::string& magic)
{
    RgbPicture picture;
    std::ifstream file(path, std::ios::binary);
    std::string fileMagic;
    int maximum = 0;
    if (!(file >> fileMagic >> picture.Width >> picture.Height >> maximum) || fileMagic != magic || maximum != 255)
        return picture;
    file.get();
    picture.Rgb.assign(std::istreambuf_iterator<char>(file), {});
    return picture;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The fluxel-render command a .html page carries under its picture, as its
// HTML writes it, without the elements that hold each word.
inline std::string PageCommand(const std::string& page)
{
    const std::size_t start = page.find("<code>") + 6, end = page.find("</code>", start);
    std::string command = page.substr(start, end - start);
    for (const std::string tag : {"<span>", "</span>"})
        for (std::size_t at; (at = command.find(tag)) != std::string::npos;)
            command.erase(at, tag.size());
    return command;
}

} // namespace fluxel::testing_support
