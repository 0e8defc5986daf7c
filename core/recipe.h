#pragma once

#include "generator.h"
#include "picture_defaults.h"
#include "render.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fluxel {

// Everything that decides a picture's pixels, so that it can be made again.
struct PictureRecipe {
    std::uint32_t Seed = 0; // the random state before the corner draws
    int Width = kDesignPictureWidth;
    int Height = kDesignPictureHeight;
    std::int32_t Factor = kDefaultFactor; // as handed to GenerateMap
    Tiling Edges = Tiling::Plain;         // seamless: the picture tiles
    std::string PaletteName = std::string(kDefaultPalette);
    bool PaletteMirrored = false; // the palette run there and back (Mirrored)
    std::vector<std::int32_t> Bakes; // the counts of the rotations stopped since, in order
    std::int32_t Ticks = 0;          // the tick of a rotation running on it; 0 for none

    bool operator==(const PictureRecipe&) const = default;
};

// The colours the recipe's picture is shown in, from those its palette
// name stands for.
Palette ShownPalette(const PictureRecipe& recipe, const Palette& named);

// The index table the recipe's picture is shown through.
IndexTable ShownIndexTable(const PictureRecipe& recipe);

// Makes the recipe's map from random, as it stands, before any bakes; map
// has the recipe's size.
void GenerateRecipeMap(HeightMap& map, RandomSource& random, const PictureRecipe& recipe);

} // namespace fluxel
