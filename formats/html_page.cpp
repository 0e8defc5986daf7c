#include "html_page.h"

#include "checksums.h"
#include "deflate.h"
#include "output_file.h"
#include "record_texts.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

namespace fluxel {

namespace {

// The page keeps the map and colours it itself: the browser's own image
// decoding may pass colours through colour management, and reading pixels
// back from a canvas may be blurred on purpose against fingerprinting;
// putImageData is exact. The map is packed as the .png packs its pixels
// (rows as differences from the row above, run-length deflate), so the
// page stays within base64's third over the .png's pixel data plus the
// script, and is written as fast; the browser's DecompressionStream
// unpacks it.
constexpr const char* kScript = R"js(
"use strict";
(async () => {
  const canvas = document.getElementById("picture");
  const state = document.getElementById("state");
  const width = canvas.width, height = canvas.height;
  const decoded = (id) => {
    const text = atob(document.getElementById(id).textContent);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i)
      bytes[i] = text.charCodeAt(i);
    return bytes;
  };

  // One CSS pixel is devicePixelRatio device pixels; the canvas's own
  // pixels are to be device pixels.
  const fit = () => {
    const ratio = window.devicePixelRatio || 1;
    canvas.style.width = width / ratio + "px";
    canvas.style.height = height / ratio + "px";
  };
  fit();
  window.addEventListener("resize", fit);

  let map;
  try {
    const stream = new Blob([decoded("map")]).stream().pipeThrough(new DecompressionStream("deflate"));
    map = new Uint8Array(await new Response(stream).arrayBuffer());
  } catch (error) {
    state.textContent = "This browser cannot unpack the picture: " + error;
    return;
  }
  for (let i = width; i < map.length; ++i)
    map[i] += map[i - width];

  // Palette entries as the canvas stores pixels, red, green, blue, alpha in
  // memory order whatever the processor's byte order.
  const paletteBytes = decoded("palette");
  const colours = new Uint32Array(256);
  const colourBytes = new Uint8Array(colours.buffer);
  for (let i = 0; i < 256; ++i)
    colourBytes.set([paletteBytes[3 * i], paletteBytes[3 * i + 1], paletteBytes[3 * i + 2], 255], 4 * i);

  // Drawn in bands, so a large picture needs no second copy of itself.
  const context = canvas.getContext("2d");
  const bandRows = Math.max(1, Math.min(height, Math.floor((1 << 20) / width)));
  const band = context.createImageData(width, bandRows);
  const pixels = new Uint32Array(band.data.buffer);
  const shown = new Uint32Array(256);
  const draw = (tick) => {
    // Tick 0 is the still picture; tick N shows entry 1 for 0 and
    // ((v + N) mod 255) + 1 for the others, as the window's rotation does.
    const shift = Number(tick % 255n);
    for (let v = 0; v < 256; ++v)
      shown[v] = colours[tick === 0n ? v : v === 0 ? 1 : ((v + shift) % 255) + 1];
    for (let top = 0; top < height; top += bandRows) {
      const rows = Math.min(bandRows, height - top), start = top * width, count = rows * width;
      for (let i = 0; i < count; ++i)
        pixels[i] = shown[map[start + i]];
      context.putImageData(band, 0, top, 0, 0, width, rows);
    }
  };

  let tick = BigInt(canvas.dataset.tick);
  let timer = 0;
  const show = () => {
    draw(tick);
    state.textContent = (timer ? "Tick " : "Paused at tick ") + tick +
      ". A click on the picture or Space pauses and resumes.";
  };
  const pause = () => {
    clearInterval(timer);
    timer = 0;
    // The address then links this very frame.
    try {
      history.replaceState(null, "", "#tick=" + tick);
    } catch (error) {
    }
    show();
  };
  const resume = () => {
    timer = setInterval(() => {
      ++tick;
      show();
    }, 20);
    show();
  };
  const toggle = () => (timer ? pause() : resume());
  const openFragment = () => {
    const match = /^#tick=(\d+)$/.exec(location.hash);
    if (!match)
      return false;
    clearInterval(timer);
    timer = 0;
    tick = BigInt(match[1]);
    show();
    return true;
  };

  canvas.addEventListener("click", toggle);
  document.addEventListener("keydown", (event) => {
    if (event.key === " " && !event.repeat && !event.ctrlKey && !event.altKey && !event.metaKey) {
      event.preventDefault();
      toggle();
    }
  });
  window.addEventListener("hashchange", openFragment);
  if (!openFragment()) {
    if (window.matchMedia("(prefers-reduced-motion: reduce)").matches)
      show();
    else
      resume();
  }
})();
)js";

std::string Escaped(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string Base64(std::string_view bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text((bytes.size() + 2) / 3 * 4, '=');
    char* out = text.data();
    const auto byte = [&](std::size_t i) { return unsigned(std::uint8_t(bytes[i])); };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3, out += 4) {
        const unsigned group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out[0] = kDigits[group >> 18];
        out[1] = kDigits[group >> 12 & 63];
        out[2] = kDigits[group >> 6 & 63];
        out[3] = kDigits[group & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const unsigned group = byte(i) << 16 | (two ? byte(i + 1) << 8 : 0);
        out[0] = kDigits[group >> 18];
        out[1] = kDigits[group >> 12 & 63];
        if (two)
            out[2] = kDigits[group >> 6 & 63];
    }
    return text;
}

// The map's rows, each but the first as its difference from the row above,
// in zlib's format, deflated a band of rows at a time.
std::string CompressedMap(const HeightMap& map)
{
    std::string packed(std::begin(kZlibHeader), std::end(kZlibHeader));
    RunDeflater deflater;
    std::uint32_t adler = 1;
    const std::size_t width = std::size_t(map.Width);
    const int bandRows = int(std::clamp<std::size_t>((std::size_t(1) << 18) / width, 1, std::size_t(map.Height)));
    std::vector<std::uint8_t> band(std::size_t(bandRows) * width);
    std::vector<std::uint8_t> stream(RunDeflater::Bound(band.size()));
    for (int top = 0; top < map.Height; top += bandRows) {
        const int rows = std::min(bandRows, map.Height - top);
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t* row = map.row(top + y);
            std::uint8_t* filtered = band.data() + std::size_t(y) * width;
            if (top + y == 0) {
                std::copy_n(row, width, filtered);
            } else {
                const std::uint8_t* above = map.row(top + y - 1);
                for (std::size_t x = 0; x < width; ++x)
                    filtered[x] = std::uint8_t(row[x] - above[x]);
            }
        }
        const std::span<const std::uint8_t> filtered(band.data(), std::size_t(rows) * width);
        adler = Adler32(filtered, adler);
        const std::size_t size = deflater.deflate(filtered, top + rows == map.Height, stream.data());
        packed.append(reinterpret_cast<const char*>(stream.data()), size);
    }
    for (const int shift : {24, 16, 8, 0})
        packed.push_back(char(adler >> shift & 0xFF));
    return packed;
}

std::string PictureName(const PictureRecipe& recipe)
{
    return "seed " + std::to_string(recipe.Seed) + ", " + std::to_string(recipe.Width) + "x" +
           std::to_string(recipe.Height) + ", factor " + std::to_string(recipe.Factor) + ", " + recipe.PaletteName;
}

// The page in three parts, written one after the other, so that the large
// middle one, the map, is never copied to join them.
struct PageParts {
    std::string Head;
    std::string Map;
    std::string Tail;
};

PageParts HtmlPageParts(const HeightMap& map, const Palette& palette, const PictureRecipe& recipe,
                        std::string_view output)
{
    const std::string name = Escaped(PictureName(recipe));
    const std::string width = std::to_string(map.Width), height = std::to_string(map.Height);
    PageParts parts;
    parts.Head = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                 "<meta name=\"generator\" content=\"Fluxel\">\n"
                 "<title>Fluxel: " + name + "</title>\n"
                 "<style>\n"
                 "html, body { margin: 0; padding: 0; background: #202020; color: #d0d0d0; font: 14px sans-serif; }\n"
                 "canvas { display: block; image-rendering: pixelated; }\n"
                 "p { margin: 8px; }\n"
                 "code { user-select: all; overflow-wrap: anywhere; }\n"
                 "</style>\n</head>\n<body>\n"
                 "<canvas id=\"picture\" width=\"" + width + "\" height=\"" + height + "\" data-tick=\"" +
                 std::to_string(recipe.Ticks) + "\"></canvas>\n"
                 "<p>Fluxel: " + name + ". <span id=\"state\">The picture needs JavaScript.</span></p>\n"
                 "<p>Made again by <code>" + Escaped(RenderCommandLine(recipe, output)) + "</code></p>\n"
                 "<script type=\"application/octet-stream\" id=\"palette\">" +
                 Base64(std::string_view(reinterpret_cast<const char*>(palette.data()), palette.size())) +
                 "</script>\n<script type=\"application/octet-stream\" id=\"map\">";
    parts.Map = Base64(CompressedMap(map));
    parts.Tail = std::string("</script>\n<script>") + kScript + "</script>\n</body>\n</html>\n";
    return parts;
}

} // namespace

void WriteHtmlPage(const std::string& path, const HeightMap& map, const Palette& palette, const PictureRecipe& recipe)
{
    const PageParts parts = HtmlPageParts(map, palette, recipe, path);
    OutputFile file(path);
    for (const std::string* part : {&parts.Head, &parts.Map, &parts.Tail})
        file.write(part->data(), part->size());
    file.commit();
}

} // namespace fluxel
