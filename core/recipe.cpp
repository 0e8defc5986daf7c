#include "recipe.h"

#include "rotation.h"

namespace fluxel {

IndexTable ShownIndexTable(const PictureRecipe& recipe)
{
    return recipe.Ticks == 0 ? StaticIndexTable() : CycledIndexTable(recipe.Ticks);
}

} // namespace fluxel
