# Debian's hardening: the flags dpkg-buildflags gives with every hardening
# feature on (stack protector, _FORTIFY_SOURCE, format checks, relro and
# immediate binding; Debian's compilers make position-independent
# executables by default), without its optimisation and debugging flags,
# which the build type sets. Where the compiler takes them, also
# -fstack-clash-protection and -fcf-protection (CET), which this
# dpkg-buildflags leaves out.
include(CheckCXXCompilerFlag)

function(fluxel_debian_flags variable flag_kind)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-all"
                            "DEB_${flag_kind}_MAINT_STRIP=-g -O2" dpkg-buildflags --get ${flag_kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags failed (it comes with dpkg-dev); or configure with -DFLUXEL_HARDENING=OFF")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(${variable} ${flags} PARENT_SCOPE)
endfunction()

fluxel_debian_flags(preprocessor_flags CPPFLAGS)
fluxel_debian_flags(compiler_flags CXXFLAGS)
fluxel_debian_flags(linker_flags LDFLAGS)
foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "FLUXEL_HAS${flag}" result)
    check_cxx_compiler_flag(${flag} ${result})
    if(${result})
        list(APPEND compiler_flags ${flag})
    endif()
endforeach()
add_compile_options(${preprocessor_flags} ${compiler_flags})
add_link_options(${linker_flags})
