#pragma once

#include "generator.h"

namespace fluxel::oracle {

// The generator written step by step as the plain recursion, kept as the
// reference that the fast generator of core/ must match bit for bit, plain
// and seamless.
void GenerateMap(HeightMap& map, RandomSource& random, std::int32_t Factor, bool Portrait,
                 Tiling tiling = Tiling::Plain);

} // namespace fluxel::oracle
