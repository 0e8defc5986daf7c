#include "render_command.h"

#include <iostream>

int main(int argc, char** argv)
{
    return fluxel::RunRenderCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
