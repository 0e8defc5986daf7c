// The fast generator against the plain recursion: same map, same final
// random state (and so the same number of draws) on thousands of shapes,
// plain and seamless, with the row kernels of every vector width the
// processor has.

#include "generator.h"
#include "generator_oracle.h"
#include "simd_targets.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

namespace fluxel {
namespace {

struct Case {
    int width, height;
    std::int32_t factor;
    std::uint32_t seed;
    bool earlierPicture;
};

void ExpectSameAsOracle(const Case& test, std::mt19937& noise, Threads threads)
{
    for (const Tiling tiling : {Tiling::Plain, Tiling::Seamless}) {
        HeightMap fast(test.width, test.height);
        if (test.earlierPicture)
            for (auto& cell : fast.Cells)
                cell = std::uint8_t(noise());
        HeightMap reference = fast;
        RandomSource fastRandom{test.seed}, referenceRandom{test.seed};
        const bool portrait = test.width < test.height;
        GenerateMap(fast, fastRandom, test.factor, portrait, tiling, threads);
        oracle::GenerateMap(reference, referenceRandom, test.factor, portrait, tiling);
        const std::string name = std::string(tiling == Tiling::Seamless ? " seamless" : " plain") +
                                 (threads == Threads::Pool ? " in bands" : "");
        ASSERT_EQ(fast.Cells, reference.Cells)
            << test.width << "x" << test.height << " factor " << test.factor << " seed " << test.seed << name;
        ASSERT_EQ(fastRandom.GeneratorState, referenceRandom.GeneratorState)
            << test.width << "x" << test.height << " factor " << test.factor << " seed " << test.seed << name;
    }
}

// Pictures whose levels split evenly down to regions of two cells a side
// are made level by level, the others by the recursion. Large pictures, or
// any asked to, are shared out over the worker pool: level by level in
// bands of rows, each with its bottom row walked ahead, or by the recursion
// in eight bands (landscape ones where both sides reach 33 cells) or two
// halves. A seamless picture is made on a grid one cell wider and higher,
// which decides the way it takes.
TEST(GeneratorDifferential, MatchesThePlainRecursionOnRandomShapes)
{
    ForEachSimdTarget([] {
        const std::int32_t factors[] = {0, 1, 2, 3, 4, 7, 50, 1000, 65535, INT_MAX, INT_MIN};
        std::mt19937 random(20261215);
        const auto side = [&] {
            // Thin shapes are where the splitting rules differ most.
            switch (random() % 4) {
            case 0: return int(1 + random() % 3);
            default: return int(1 + random() % 300);
            }
        };
        for (int i = 0; i < 2400; ++i) {
            const std::int32_t factor = i % 2 ? factors[random() % std::size(factors)] : std::int32_t(random());
            const Case test{side(), side(), factor, std::uint32_t(random()), i % 3 == 0};
            ExpectSameAsOracle(test, random, i % 4 < 2 ? Threads::Pool : Threads::BySize);
            if (testing::Test::HasFatalFailure())
                return;
        }
    });
}

TEST(GeneratorDifferential, MatchesThePlainRecursionOnLargeShapes)
{
    ForEachSimdTarget([] {
        std::mt19937 noise(7);
        // Each as its size decides and in bands on the worker pool, portrait
        // ones as well as landscape ones.
        for (const Case& test : {Case{3840, 2160, 1, 1234, false}, Case{3840, 2160, 50, 99, true},
                                 Case{2160, 3840, 1, 1234, false}, Case{2160, 3840, 50, 99, true},
                                 Case{1024, 1024, 0, 8, true}, Case{1500, 700, INT_MIN, 77, false},
                                 Case{700, 1500, INT_MIN, 77, true}, Case{1401, 749, 65535, 4294967295u, true},
                                 Case{749, 1401, 65535, 4294967295u, false}, Case{2047, 513, 3, 0, false},
                                 Case{513, 2047, 3, 0, true}, Case{1100, 1000, 2147483647, 12, false},
                                 Case{1000, 1100, 2147483647, 12, true}, Case{256, 256, 2, 31, true},
                                 Case{256, 257, 2, 31, true}, Case{255, 257, 2, 31, false}, Case{3, 21846, 9, 4, true},
                                 Case{4000, 3, 7, 5, false}, Case{3, 4000, 7, 5, true}, Case{1, 4000, 1000, 3, true},
                                 Case{4000, 1, INT_MIN, 3, false},
                                 // Amplitudes that stay within 32 bits at every span, and that may not.
                                 Case{4095, 300, 1 << 20, 5, false}, Case{4097, 300, 1 << 20, 5, false},
                                 // Just too low for eight bands, and just high enough.
                                 Case{2100, 32, 50, 6, false}, Case{2100, 33, 50, 6, false},
                                 // On one thread, level by level where every level down to one whose
                                 // regions are at most two cells a side splits both ways: just so,
                                 // and one row or column short of it (then the recursion).
                                 Case{257, 129, 50, 11, true}, Case{129, 257, 50, 11, true},
                                 Case{257, 128, 3, 12, false}, Case{128, 257, 3, 12, false},
                                 Case{255, 256, 1, 13, true}, Case{256, 255, 1, 13, true},
                                 Case{200, 300, 2, 14, false}, Case{300, 200, 2, 14, true},
                                 // Level by level in bands: rows of bands one cell apart in height,
                                 // portrait and landscape regions one cell wide at the lowest level
                                 // (a band's corners kept from the row above it), in a seamless grid
                                 // that splits just as evenly and in one that does not.
                                 Case{257, 257, 50, 15, true}, Case{300, 400, 1, 16, false},
                                 Case{400, 300, 1, 16, true}, Case{300, 400, 2, 25, true},
                                 Case{383, 385, 3, 17, true}, Case{385, 383, 3, 17, false},
                                 Case{600, 1000, 2, 18, true}, Case{1000, 600, 2, 18, false},
                                 Case{600, 1000, 50, 23, true}, Case{257, 513, 50, 19, false},
                                 Case{513, 257, 50, 19, true}, Case{256, 512, 1, 20, true},
                                 Case{512, 256, 1, 20, false},
                                 // The same edges for the seamless grid.
                                 Case{2099, 31, 50, 6, false}, Case{2099, 32, 50, 6, false},
                                 Case{256, 128, 50, 11, true}, Case{128, 256, 50, 11, true},
                                 Case{256, 127, 3, 12, false}, Case{127, 256, 3, 12, false},
                                 Case{254, 255, 1, 13, true}, Case{255, 254, 1, 13, true}}) {
            // Pictures of a megapixel and more are made on the pool as
            // their size decides: once is enough.
            for (const Threads threads : {Threads::BySize, Threads::Pool}) {
                if (threads == Threads::Pool && test.width * test.height >= 1 << 20)
                    continue;
                ExpectSameAsOracle(test, noise, threads);
                if (testing::Test::HasFatalFailure())
                    return;
            }
        }
    });
}

} // namespace
} // namespace fluxel
