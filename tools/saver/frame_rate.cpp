/*
 * Measures the frames drawn each second and draws the rate as white 5×7 glyphs on a black box in
 * an image's lower left corner. FrameRateMeter::count opens a span at its first frame and, once a
 * second has passed, turns the frames since then into text_ and opens the next span at the current
 * frame. DrawFrameRate enlarges the glyphs by Scale of the image height, fills the box and then
 * each lit glyph pixel through Fill, which clips every rectangle to the image. ColourFlow::draw
 * colours the FrameRateHeight rows at the bottom from the map rather than from the image before
 * drawing the box over them.
 */
#include "frame_rate.h"

#include "colour_flow.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace fluxel {

namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// A glyph and the gap after it; a line and the gap around it.
constexpr int kCellWidth = kGlyphWidth + 1;
constexpr int kCellHeight = kGlyphHeight + 2;

struct Glyph {
    char Character;
    std::array<std::uint8_t, kGlyphHeight> Rows; // the leftmost pixel in bit 4
};

constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
};

const Glyph* FindGlyph(char character)
{
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.Character == character)
            return &glyph;
    }
    return nullptr; // a space
}

// Glyph pixels as large as a text line of a sixtieth of the height, at least one.
int Scale(int imageHeight)
{
    // A height of 1080 gives 1080 / (60 × 9) = 2, so glyph pixels are 2×2; any height below 540
    // gives scale 1.
    return std::max(1, imageHeight / (60 * kCellHeight));
}

// "FPS: 49.9" and the box around it: ten cells and a cell's margin.
constexpr int kBoxCells = 10;

void Fill(const PixelImage& image, int left, int top, int width, int height, std::uint32_t pixel)
{
    // Each edge is clipped to the image, so a rectangle partly or wholly outside writes only what
    // lies inside; each pixel's low bytes are written first, as PackedPixel lays them out.
    const int right = std::min(image.Width, left + width);
    const int bottom = std::min(image.Height, top + height);
    const int bytes = image.Format.BytesPerPixel;
    for (int y = std::max(0, top); y < bottom; ++y) {
        std::uint8_t* out = image.Pixels + std::size_t(y) * image.Stride + std::size_t(std::max(0, left)) * bytes;
        for (int x = std::max(0, left); x < right; ++x) {
            for (int b = 0; b < bytes; ++b)
                *out++ = std::uint8_t(pixel >> (8 * b));
        }
    }
}

} // namespace

void FrameRateMeter::count(std::chrono::steady_clock::time_point now)
{
    if (frames_ == 0)
        since_ = now;
    ++frames_;
    const std::chrono::duration<double> elapsed = now - since_;
    if (elapsed.count() >= 1.0) {
        char shown[32];
        // The frame that opened the span is in frames_, so frames_ - 1 intervals lie within
        // elapsed: 51 frames over 1.02 s show 50 / 1.02, "FPS: 49.0"; the current frame then opens
        // the next span as frame 1.
        std::snprintf(shown, sizeof shown, "FPS: %.1f", (frames_ - 1) / elapsed.count());
        text_ = shown;
        since_ = now;
        frames_ = 1;
    }
}

int FrameRateHeight(int imageHeight)
{
    // Eleven scaled rows: the glyph's seven, two above it and two below; capping at the image
    // height keeps the box's top from going negative.
    return std::min(imageHeight, (kCellHeight + 2) * Scale(imageHeight));
}

void DrawFrameRate(const PixelImage& image, const std::string& text)
{
    const int scale = Scale(image.Height);
    const int boxHeight = FrameRateHeight(image.Height);
    const int top = image.Height - boxHeight;
    // At scale 1 the box is 11 × 6 = 66 pixels wide: ten cells and a cell split as margin on both
    // sides.
    Fill(image, 0, top, (kBoxCells + 1) * kCellWidth * scale, boxHeight, PackedPixel(0, 0, 0, image.Format));
    const std::uint32_t white = PackedPixel(255, 255, 255, image.Format);
    int left = kCellWidth * scale / 2;
    for (char character : text) {
        if (const Glyph* glyph = FindGlyph(character)) {
            for (int row = 0; row < kGlyphHeight; ++row) {
                for (int column = 0; column < kGlyphWidth; ++column) {
                    // 0x10 >> column tests bit 4 for column 0 through bit 0 for column 4.
                    if (glyph->Rows[std::size_t(row)] & (0x10 >> column))
                        Fill(image, left + column * scale, top + (2 + row) * scale, scale, scale, white);
                }
            }
        }
        // A character with no glyph, a space among them, draws nothing but still takes its cell.
        left += kCellWidth * scale;
    }
}

} // namespace fluxel
