// Prints the random state that fluxel-render's picture of SEED at WxH (and
// the default factor) leaves: the seed of the picture that follows it, as
// the saver shows it on its next output.
//   seed_after_picture SEED WIDTHxHEIGHT

#include "colour_flow.h"
#include "picture_defaults.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    unsigned long seed = 0;
    int width = 0, height = 0;
    if (argc != 3 || std::sscanf(argv[1], "%lu", &seed) != 1 || std::sscanf(argv[2], "%dx%d", &width, &height) != 2 ||
        width < 1 || height < 1) {
        std::fprintf(stderr, "usage: seed_after_picture SEED WIDTHxHEIGHT\n");
        return 2;
    }
    fluxel::SaverOptions options;
    options.Seed = std::uint32_t(seed);
    fluxel::PictureSource pictures(options, fluxel::Palette{});
    fluxel::HeightMap map;
    fluxel::Palette palette;
    pictures.make(width, height, map, palette);
    std::printf("%u\n", unsigned(pictures.state()));
    return 0;
}
