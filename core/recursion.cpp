/*
 * Fills the whole map by recursive subdivision on the calling thread, corner to corner.
 */
#include "fill_ways.h"
#include "subdivision.h"

namespace fluxel {

void FillRecursively(HeightMap& map, RandomSource& random, const FillFlags& flags)
{
    // The lambda receives the three flags as template arguments.
    WithFlagsKnown(
        [&]<bool Portrait, bool AlwaysDraws, bool Seamless>() {
            Subdivision<Portrait, AlwaysDraws, Seamless>(map, random, flags.Factor)
                .visit(0, map.Width - 1, 0, map.Height - 1);
        },
        flags.Portrait, flags.AlwaysDraws, flags.Seamless);
}

} // namespace fluxel
