#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace fluxel {

// fluxel-render without the process around it: the arguments after the
// program name in, the exit status out (0 done, 2 refused or failed). out
// and err stand for standard output and standard error: a write to either
// that fails fails the run too. colourOut: out is a terminal that takes
// colour (ColourTerminal), where --list-palettes shows the colours.
int RunRenderCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                     bool colourOut = false);

} // namespace fluxel
