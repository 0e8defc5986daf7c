# Every test runs with a home, settings, cache, data and temporary folder of
# its own in the build tree (test-homes/NAME, tmp/NUMBER), made afresh before
# each run by the fixture test_homes: what Qt's file dialogs, openbox,
# Chromium and lintian keep there stays out of the tester's home and the
# system's /tmp. The cases of one GoogleTest program share their program's
# folders. The temporary folders have short names, as a socket's path holds
# at most 107 bytes and Chromium makes its socket at TMPDIR's second level.
set(FLUXEL_TEST_HOMES ${CMAKE_BINARY_DIR}/test-homes)
set(FLUXEL_TEST_TEMPORARY ${CMAKE_BINARY_DIR}/tmp)

# Sets VARIABLE to the ENVIRONMENT_MODIFICATION entries of test NAME.
function(fluxel_test_environment variable name)
    set(home ${FLUXEL_TEST_HOMES}/${name})
    get_property(number GLOBAL PROPERTY FLUXEL_TEST_ENVIRONMENTS)
    if(NOT number)
        set(number 0)
    endif()
    math(EXPR number "${number} + 1")
    set_property(GLOBAL PROPERTY FLUXEL_TEST_ENVIRONMENTS ${number})
    set(folders HOME=${home} XDG_CONFIG_HOME=${home}/.config XDG_CACHE_HOME=${home}/.cache
                XDG_DATA_HOME=${home}/.local/share TMPDIR=${FLUXEL_TEST_TEMPORARY}/${number})
    set(entries)
    foreach(folder IN LISTS folders)
        string(REPLACE "=" "=set:" entry ${folder})
        list(APPEND entries ${entry})
        string(REGEX REPLACE "^[A-Z_]+=" "" path ${folder})
        set_property(GLOBAL APPEND PROPERTY FLUXEL_TEST_FOLDERS ${path})
    endforeach()
    set(${variable} ${entries} PARENT_SCOPE)
endfunction()

# fluxel_add_test(NAME COMMAND [ARGUMENT...]): add_test in that environment;
# set other properties, ENVIRONMENT among them, as usual.
function(fluxel_add_test name)
    add_test(NAME ${name} COMMAND ${ARGN})
    fluxel_test_environment(environment ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "${environment}"
                                            FIXTURES_REQUIRED fluxel_test_homes)
endfunction()

# fluxel_discover_tests(TARGET [PROPERTY VALUE...]): each GoogleTest case of
# TARGET a test in that environment, with the properties given (one value
# each). The properties are set once ctest has read the cases.
function(fluxel_discover_tests target)
    # Built for another processor, listing the cases under its emulator takes a while.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 TEST_LIST ${target}_TESTS)
    fluxel_test_environment(environment ${target})
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
    file(WRITE ${script} "if(${target}_TESTS)
    set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT_MODIFICATION [==[${environment}]==]
                         FIXTURES_REQUIRED fluxel_test_homes ${ARGN})
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# After every test is added: the fixture that empties the folders and makes
# them anew.
function(fluxel_add_test_homes)
    get_property(folders GLOBAL PROPERTY FLUXEL_TEST_FOLDERS)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/make_test_homes.cmake)
    file(WRITE ${script} "file(REMOVE_RECURSE [==[${FLUXEL_TEST_HOMES}]==] [==[${FLUXEL_TEST_TEMPORARY}]==])
set(folders [==[${folders}]==])
foreach(folder IN LISTS folders)
    file(MAKE_DIRECTORY \${folder})
endforeach()
")
    add_test(NAME test_homes COMMAND ${CMAKE_COMMAND} -P ${script})
    set_tests_properties(test_homes PROPERTIES FIXTURES_SETUP fluxel_test_homes)
endfunction()
