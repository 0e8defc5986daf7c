#pragma once

#include "height_map.h"
#include "output_file.h"
#include "palettes.h"
#include "render.h"

#include <string>
#include <vector>

namespace fluxel {

// A PNG text entry. Key is ASCII. A plain ASCII value goes into a tEXt chunk,
// other UTF-8 into an iTXt chunk, whose text readers take as UTF-8; tEXt
// holds Latin-1, whose bytes alone would misread it. A value that is not
// UTF-8 (a file name in another encoding) keeps its bytes in a tEXt chunk.
struct PngText {
    std::string Key;
    std::string Value;
};

// An 8-bit indexed PNG of the map, the palette as its colour table and the
// texts before the pixels. A key that PNG does not allow (empty, longer than
// 79 characters, not printable, spaces at its ends or two together) or a
// value holding a zero byte fails the file.
//
// The pixels are each row's indices "up"-filtered, deflated in segments of a
// fixed number of rows shared out between the caller's thread and the
// helper: each segment a deflate stream ended by a sync flush (the last by
// the stream's end), after one zlib header and before one Adler-32 of all,
// combined from the segments' own. One valid zlib stream, and the same bytes
// on any machine.
void WritePng(OutputFile& file, const HeightMap& map, const Palette& palette, const IndexTable& indexOfValue,
              const std::vector<PngText>& texts);

} // namespace fluxel
