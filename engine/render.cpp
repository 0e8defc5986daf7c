#include "render.h"

namespace fluxel {

Image CreateImage(int width, int height)
{
    Image image;
    image.Width = width;
    image.Height = height;
    image.Stride = (std::size_t(width) * 3 + 3) & ~std::size_t{3};
    image.Bytes.assign(image.Stride * std::size_t(height), 255);
    return image;
}

void RenderStatic(const HeightMap& map, const Palette& palette, Image& image)
{
    for (int y = 0; y < image.Height; ++y) {
        const std::uint8_t* values = map.row(y);
        std::uint8_t* pixel = image.row(y);
        for (int x = 0; x < image.Width; ++x, pixel += 3) {
            const std::uint8_t* entry = &palette[3 * std::size_t(values[x])];
            pixel[0] = entry[2];
            pixel[1] = entry[1];
            pixel[2] = entry[0];
        }
    }
}

} // namespace fluxel
