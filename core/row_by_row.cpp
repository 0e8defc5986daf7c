#include "fill_ways.h"
#include "row_by_row.h"

namespace fluxel {

// The levels RowByRow takes a picture in: those from the top where every
// region is split both ways (both spans at least 2), then one whose regions
// are at most 2 cells a side and so split into nothing that draws; -1 when
// the picture's shape has no such levels.
int RowByRowLevels(int width, int height)
{
    int shortestX = width - 1, longestX = width - 1, shortestY = height - 1, longestY = height - 1, levels = 0;
    for (; shortestX >= 2 && shortestY >= 2; ++levels) {
        shortestX /= 2;
        shortestY /= 2;
        longestX -= longestX / 2;
        longestY -= longestY / 2;
    }
    return longestX <= 2 && longestY <= 2 ? levels : -1;
}

void FillRowByRow(HeightMap& map, RandomSource& random, const FillFlags& flags, int levels)
{
    WithFlagsKnown(
        [&]<bool Portrait, bool AlwaysDraws, bool Seamless>() {
            RowByRow<Portrait, AlwaysDraws, Seamless>(map, flags.Factor, levels).visit(random);
        },
        flags.Portrait, flags.AlwaysDraws, flags.Seamless);
}

} // namespace fluxel
