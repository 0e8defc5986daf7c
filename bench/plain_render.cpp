// The yardstick for a whole fluxel-render run: the plain recursion as a small
// program that writes the same .pgm file.
//
//     fluxel_plain_render WIDTH HEIGHT SEED FACTOR OUTPUT.pgm

#include "generator_oracle.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fputs("usage: fluxel_plain_render WIDTH HEIGHT SEED FACTOR OUTPUT.pgm\n", stderr);
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    fluxel::HeightMap map(width, height);
    fluxel::RandomSource random{std::uint32_t(std::strtoul(argv[3], nullptr, 10))};
    fluxel::oracle::GenerateMap(map, random, std::atoi(argv[4]), width < height);

    std::FILE* file = std::fopen(argv[5], "wb");
    if (!file)
        return 1;
    std::fprintf(file, "P5\n%d %d\n255\n", width, height);
    const bool written = std::fwrite(map.Cells.data(), 1, map.Cells.size(), file) == map.Cells.size();
    return std::fclose(file) == 0 && written ? 0 : 1;
}
