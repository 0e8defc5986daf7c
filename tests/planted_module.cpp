// A library a test names in FLUXEL_VIDEO_MODULE, which no program may load:
// one that does ends at once, with status 97 and a line that says why.
#include <unistd.h>

namespace {

[[gnu::constructor]] void EndTheProgram()
{
    const char message[] = "the planted module was loaded\n";
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
    _exit(97);
}

} // namespace
