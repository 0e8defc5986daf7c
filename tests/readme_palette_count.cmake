# The README, which the build does not configure, tells as many built-in
# palettes as there are palette files.
# Usage: cmake -DREADME=README.md -DCOUNT=N -P readme_palette_count.cmake
file(READ "${README}" text)
string(REGEX MATCHALL "([0-9]+)[ \n]+built-in[ \n]+256-colour[ \n]+palettes" counts "${text}")
if(NOT counts)
    message(FATAL_ERROR "${README} tells no number of built-in palettes")
endif()
foreach(count IN LISTS counts)
    string(REGEX MATCH "^[0-9]+" number "${count}")
    if(NOT number EQUAL COUNT)
        message(FATAL_ERROR "${README} tells of ${number} built-in palettes; core/palettes holds ${COUNT}")
    endif()
endforeach()
