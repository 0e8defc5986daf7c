#pragma once

#include <string>

namespace fluxel {

// Whether the stream on fd is a terminal that takes colour: a terminal,
// TERM set and not "dumb", and no NO_COLOR (https://no-color.org).
bool ColourTerminal(int fd);

// --list-palettes: the built-in palettes' names, one a line. In colour each
// name is followed by a strip of its entries in 24-bit colour escapes;
// plain, the lines are the names alone, for scripts.
std::string PaletteList(bool inColour);

} // namespace fluxel
