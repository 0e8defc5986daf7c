/*
 * Builds and fills whole-picture images for tests and benchmarks. CreateImage sizes a buffer
 * filled with 255, and the two render calls differ only in the index table they pass to
 * RenderThroughIndexTable, which colours the full rectangle through ColourRegion.
 */
#include "image_render.h"

#include "large_buffer.h"
#include "rotation.h"

namespace fluxel {

Image CreateImage(int width, int height)
{
    Image image;
    image.Width = width;
    image.Height = height;
    // The buffer holds stride times height bytes. For example, width 3 and height 2 give a stride
    // of 12 and 24 bytes, all 255.
    image.Bytes = LargeBuffer(image.stride() * std::size_t(height), 255);
    return image;
}

void RenderThroughIndexTable(const HeightMap& map, const Palette& palette, const IndexTable& indexOfValue,
                             Image& image)
{
    ColourRegion(map, ImageColourer(palette, indexOfValue), {0, 0, image.Width, image.Height}, image.Bytes.data(),
                 image.stride());
}

void RenderStatic(const HeightMap& map, const Palette& palette, Image& image)
{
    RenderThroughIndexTable(map, palette, StaticIndexTable(), image);
}

void RenderCycled(const HeightMap& map, const Palette& palette, std::int32_t counter, Image& image)
{
    RenderThroughIndexTable(map, palette, CycledIndexTable(counter), image);
}

} // namespace fluxel
