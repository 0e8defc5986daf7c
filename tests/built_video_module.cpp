// Linked into the test programs that write videos themselves: they run from
// their own folders of the build tree, not beside the video module as the
// programs do, so they load the module the build made.
#include "video_loop.h"

namespace {

const bool kLoadsTheBuiltModule = (fluxel::LoadVideoModuleFrom(FLUXEL_VIDEO_MODULE_BUILT), true);

} // namespace
