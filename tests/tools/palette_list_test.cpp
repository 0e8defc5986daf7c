// --list-palettes of both programs: strips of colour for a person at a
// terminal, the plain names for scripts.

#include "palette_list.h"
#include "palettes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fluxel {
namespace {

// The names PaletteNames gives, in its order, each ending in a newline: the list a script gets,
// and the exact text the plain list must equal byte for byte.
std::string PlainNames()
{
    std::string names;
    for (const std::string& name : PaletteNames())
        names += name + '\n';
    return names;
}

// Builds the 24-bit colour sequence ESC [ layer ;2; r ; g ; b m for one entry of a stored palette,
// whose colours lie three bytes to an entry: entry 1 reads bytes 3 to 5, entry 255 reads bytes 765
// to 767. Layer "38" sets the foreground and "48" the background.
std::string Escape(const char* layer, const std::string& palette, int entry)
{
    Palette colours;
    LoadStoredPalette(colours, palette);
    return "\x1b[" + std::string(layer) + ";2;" + std::to_string(colours[std::size_t(3 * entry)]) + ";" +
           std::to_string(colours[std::size_t(3 * entry + 1)]) + ";" +
           std::to_string(colours[std::size_t(3 * entry + 2)]) + "m";
}

// The plain list must equal PlainNames exactly; the coloured one is searched row by row, one row
// for each name.
TEST(PaletteList, ShowsEachPalettesColoursBesideItsNameOnlyInColour)
{
    EXPECT_EQ(PaletteList(false), PlainNames());
    const std::string list = PaletteList(true);
    for (const std::string& name : PaletteNames()) {
        // The trailing space keeps one name from matching a longer name it begins, as "vertigo"
        // would match the start of "vertigo2".
        const std::size_t line = list.find("\n" + name + " ");
        // A name is found either after a newline or at the very start of the list, where no
        // newline comes before it.
        ASSERT_TRUE(line != std::string::npos || list.starts_with(name + " ")) << name;
        // When the name opens the list, find gave npos, so the row is taken from offset 0;
        // otherwise from just after the newline.
        const std::string text = list.substr(line == std::string::npos ? 0 : line + 1);
        const std::string row = text.substr(0, text.find('\n'));
        // The strip runs from the first colour a rotation shows to the last.
        EXPECT_NE(row.find(Escape("38", name, 1)), std::string::npos) << name;
        EXPECT_NE(row.find(Escape("48", name, 255)), std::string::npos) << name;
        // The row must end in the reset sequence, so its colours do not run on into the next line
        // or the shell's prompt.
        EXPECT_TRUE(row.ends_with("\x1b[0m")) << name;
    }
}

// The program's standard output on a terminal of its own, under the
// environment given.
std::string OnATerminal(const char* program, const char* term, const char* noColour)
{
    int terminal = -1;
    // forkpty gives the child a new pseudo-terminal as its standard input, output and error, so
    // the program sees a terminal; the parent reads what it writes through the descriptor stored
    // in terminal.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        // Each variable is either set or removed, so nothing from the test's own environment
        // decides the case.
        term ? setenv("TERM", term, 1) : unsetenv("TERM");
        noColour ? setenv("NO_COLOR", noColour, 1) : unsetenv("NO_COLOR");
        execl(program, program, "--list-palettes", static_cast<char*>(nullptr));
        // Reached only when execl fails; the status 127 then fails the exit check below.
        _exit(127);
    }
    std::string output;
    char buffer[4096];
    // Reading ends at the first read that returns 0 or -1, as happens once the child has exited
    // and its side of the terminal is closed.
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;)
        output.append(buffer, std::size_t(got));
    close(terminal);
    int status = 0;
    // Waiting only after all output is read, so the child never blocks on a full terminal buffer
    // while the parent waits for it.
    waitpid(child, &status, 0);
    // Both calls must hold: the child ended normally and with status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program;
    std::string lines; // the terminal turns each line end into CR LF
    for (char c : output)
        if (c != '\r')
            lines += c;
    return lines;
}

TEST(PaletteList, BothProgramsShowColourOnlyToATerminalThatTakesIt)
{
    for (const char* program : {FLUXEL_RENDER_EXECUTABLE, FLUXEL_SAVER_EXECUTABLE}) {
        SCOPED_TRACE(program);
        // A terminal that takes 256 colours and no NO_COLOR: the coloured list, the same bytes as
        // PaletteList(true).
        EXPECT_EQ(OnATerminal(program, "xterm-256color", nullptr), PaletteList(true));
        // A dumb terminal, no TERM at all, or NO_COLOR set even on a colour terminal each give the
        // plain names.
        EXPECT_EQ(OnATerminal(program, "dumb", nullptr), PlainNames());
        EXPECT_EQ(OnATerminal(program, nullptr, nullptr), PlainNames());
        EXPECT_EQ(OnATerminal(program, "xterm-256color", "1"), PlainNames());
        // Through cat, standard output is a pipe, not a terminal, though TERM claims colour; the
        // program path is single-quoted so the shell takes it as one word.
        const std::string piped = std::string("TERM=xterm-256color '") + program + "' --list-palettes | cat";
        FILE* pipe = popen(piped.c_str(), "r");
        std::string output;
        char buffer[4096];
        for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, got);
        pclose(pipe);
        EXPECT_EQ(output, PlainNames());
    }
}

} // namespace
} // namespace fluxel
