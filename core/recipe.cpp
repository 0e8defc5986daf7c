/*
 * Derives a recipe's shown palette, index table and map from its fields.
 */
#include "recipe.h"

#include "made_palettes.h"
#include "rotation.h"

namespace fluxel {

Palette ShownPalette(const PictureRecipe& recipe, const Palette& named)
{
    return recipe.PaletteMirrored ? Mirrored(named) : named;
}

IndexTable ShownIndexTable(const PictureRecipe& recipe)
{
    // Ticks 0 means no rotation is running.
    return recipe.Ticks == 0 ? StaticIndexTable() : CycledIndexTable(recipe.Ticks);
}

void GenerateRecipeMap(HeightMap& map, RandomSource& random, const PictureRecipe& recipe)
{
    // Portrait only when narrower than tall; a square picture counts as landscape.
    GenerateMap(map, random, recipe.Factor, recipe.Width < recipe.Height, recipe.Edges);
}

} // namespace fluxel
