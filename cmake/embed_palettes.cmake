# Turns the palette text files (256 lines of "R G B", "#" starts a comment)
# into a C++ source, so the program reads nothing from disk at run time.
# Usage: cmake -DOUTPUT=palette_data.cpp -DPALETTE_DIR=core/palettes -P embed_palettes.cmake

file(GLOB PALETTES "${PALETTE_DIR}/*.txt")
list(SORT PALETTES)
if(NOT PALETTES)
    message(FATAL_ERROR "no palettes in ${PALETTE_DIR}")
endif()
set(arrays "")
set(entries "")
foreach(path IN LISTS PALETTES)
    get_filename_component(name "${path}" NAME_WE)
    file(STRINGS "${path}" lines)
    set(bytes "")
    set(count 0)
    foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*(#.*)?$")
            continue()
        endif()
        if(NOT line MATCHES "^[ \t]*([0-9]+)[ \t]+([0-9]+)[ \t]+([0-9]+)[ \t]*(#.*)?$")
            message(FATAL_ERROR "${path}: not a line of R G B: '${line}'")
        endif()
        foreach(value ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
            if(value GREATER 255)
                message(FATAL_ERROR "${path}: ${value} is above 255 in '${line}'")
            endif()
            string(APPEND bytes "${value},")
        endforeach()
        math(EXPR count "${count} + 1")
    endforeach()
    if(NOT count EQUAL 256)
        message(FATAL_ERROR "${path}: ${count} entries, expected 256")
    endif()
    string(APPEND arrays "const std::uint8_t palette_${name}[] = {${bytes}};\n")
    string(APPEND entries "    {\"${name}\", palette_${name}},\n")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Generated from core/palettes/*.txt; do not edit.
#include \"palette_data.h\"

namespace fluxel {
namespace {
${arrays}
const StoredPalette stored[] = {
${entries}};
} // namespace

const std::span<const StoredPalette> kStoredPalettes = stored;

} // namespace fluxel
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
