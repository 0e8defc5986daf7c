# Installs the build into a scratch prefix and checks that the program, its
# icon and its desktop entry land where desktops look for them.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P install_test.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed")
endif()
foreach(path bin/fluxel share/applications/fluxel.desktop share/icons/hicolor/64x64/apps/fluxel.png)
    if(NOT EXISTS ${PREFIX}/${path})
        message(FATAL_ERROR "${path} was not installed")
    endif()
endforeach()
file(STRINGS ${PREFIX}/share/applications/fluxel.desktop entry)
foreach(line "Exec=fluxel" "Icon=fluxel" "Name=Fluxel")
    if(NOT "${line}" IN_LIST entry)
        message(FATAL_ERROR "the desktop entry lacks '${line}'")
    endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
