// Maps pinned by digest: a saved picture records only how it was made, and
// reopens by making its map again, so the maps of every shape, plain and
// seamless, must stay what they are from one version to the next. A digest
// that changes means that every picture saved before reopens differently;
// a faster generator, or another place for the seamless cut, must not
// change one.

#include "checksums.h"
#include "generator.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace fluxel {
namespace {

struct PinnedMap {
    int Width, Height;
    std::int32_t Factor;
    std::uint32_t Seed;
    Tiling Edges;
    std::uint32_t Digest;     // CRC-32 of the cells, row by row
    std::uint32_t FinalState; // the random state after the map, which pins the draws made
};

std::string Name(const PinnedMap& pinned)
{
    return std::to_string(pinned.Width) + "x" + std::to_string(pinned.Height) + " factor " +
           std::to_string(pinned.Factor) + " seed " + std::to_string(pinned.Seed) +
           (pinned.Edges == Tiling::Seamless ? " seamless" : " plain");
}

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

constexpr Tiling kPlain = Tiling::Plain, kSeamless = Tiling::Seamless;

// Landscape, portrait and square; one cell wide or high; tiny; factors 0,
// 1 and high; sizes made level by level (sides 2^n + 1) and by the
// recursion; each on one thread (as small pictures are made) and in bands
// on the worker pool.
const PinnedMap kPinned[] = {
    // Plain.
    {600, 588, 1, 1, kPlain, 0x2b016664, 0x4d29f7c5},
    {588, 600, 1, 1, kPlain, 0x9b543b4f, 0x4d29f7c5},
    {97, 61, 0, 42, kPlain, 0xc7a14816, 0x2828df26},
    {61, 97, 7, 42, kPlain, 0x773953a2, 0xb235abfe},
    {257, 257, 50, 3, kPlain, 0x920fc837, 0x0a1dd767},
    {64, 64, 1, 3, kPlain, 0x31bebe0d, 0x0ae887e9},
    {1, 131, 3, 9, kPlain, 0x35bb16cb, 0x7eb76893},
    {203, 1, 40, 5, kPlain, 0x1ca3cd30, 0x53d0b91f},
    {2, 2, 1, 0, kPlain, 0x9a10fd50, 0x33dc589c},
    {3, 2, 9, 77, kPlain, 0xcbdf25d9, 0x7e557ef7},
    {2, 3, 9, 77, kPlain, 0xf7d02254, 0x5dab8225},
    {1920, 1080, 2000000, 12345, kPlain, 0xdbb5ee1e, 0x3aca7cb7},
    {33, 1025, INT_MIN, 8, kPlain, 0x404058c6, 0x70c82184},
    // Seamless.
    {600, 588, 1, 1, kSeamless, 0x2788920f, 0x4d29f7c5},
    {588, 600, 5, 1, kSeamless, 0x513da2bc, 0x5d965e11},
    {97, 61, 0, 42, kSeamless, 0x6be7fe8c, 0x2828df26},
    {61, 97, 7, 42, kSeamless, 0x97db5f71, 0xe0697e79},
    {256, 256, 50, 3, kSeamless, 0x2c7b70dc, 0x0a1dd767},
    {64, 64, 1, 3, kSeamless, 0x9d3186e8, 0x59fb5a27},
    {1, 131, 3, 9, kSeamless, 0x67c70fd7, 0xfb135d7f},
    {203, 1, 40, 5, kSeamless, 0x3684bc16, 0x8992700d},
    {1, 1, 7, 0, kSeamless, 0xa505df1b, 0x33dc589c},
    {2, 2, 1, 0, kSeamless, 0xf626d399, 0x33dc589c},
    {3, 2, 9, 77, kSeamless, 0x5727bed7, 0x53831430},
    {2, 3, 9, 77, kSeamless, 0xd6152c5e, 0x61ecfcb6},
    {1920, 1080, 2000000, 12345, kSeamless, 0x9f02210a, 0xde22a1e5},
};

TEST(PinnedMaps, StayAsTheyWereMade)
{
    for (const PinnedMap& pinned : kPinned)
        for (const Threads threads : {Threads::BySize, Threads::Pool}) {
            HeightMap map(pinned.Width, pinned.Height);
            RandomSource random{pinned.Seed};
            GenerateMap(map, random, pinned.Factor, pinned.Width < pinned.Height, pinned.Edges, threads);
            const std::string name = Name(pinned) + (threads == Threads::Pool ? " in bands" : "");
            EXPECT_EQ(Hex(Crc32(map.Cells)), Hex(pinned.Digest)) << name;
            EXPECT_EQ(Hex(random.GeneratorState), Hex(pinned.FinalState)) << name;
        }
}

} // namespace
} // namespace fluxel
