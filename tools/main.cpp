/*
 * Forwards the arguments after the program name to RunRenderCommand and returns its exit status.
 */
#include "palette_list.h"
#include "render_command.h"

#include <iostream>

#include <unistd.h>

int main(int argc, char** argv)
{
    return fluxel::RunRenderCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                                    fluxel::ColourTerminal(STDOUT_FILENO));
}
