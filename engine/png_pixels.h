#pragma once

#include "height_map.h"
#include "output_file.h"
#include "render.h"

namespace fluxel {

// The rest of an 8-bit indexed PNG after its header chunks: the IDAT chunks
// holding the map's pixels as indices, each row "up"-filtered, and IEND.
//
// The pixels are deflated in segments of a fixed number of rows, shared
// out between the caller's thread and the helper, each segment a raw
// deflate stream ended by a sync flush (the last by the stream's end),
// after one zlib header and before one Adler-32 of all, combined from the
// segments' own: one valid zlib stream, and the same bytes on any machine.
void WritePngPixels(OutputFile& file, const HeightMap& map, const IndexTable& indexOfValue);

} // namespace fluxel
