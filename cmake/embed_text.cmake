# Turns a text file into a C++ source that defines it as a string, so the
# program reads nothing from disk at run time.
# Usage: cmake -DINPUT=page.js -DOUTPUT=page_script.cpp -DNAME=kPageScript -P embed_text.cmake

file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "(..)" "'\\\\x\\1'," bytes "${hex}")
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp" "// Generated from ${input_name}; do not edit.
namespace fluxel {
extern const char ${NAME}[];
const char ${NAME}[] = {${bytes}'\\0'};
} // namespace fluxel
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
