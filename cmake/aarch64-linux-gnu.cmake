# Cross-compiling for 64-bit ARM with Debian's g++-aarch64-linux-gnu, against
# the arm64 libraries of a multiarch installation (dpkg --add-architecture
# arm64); the programs and tests run under qemu-user. It finds the arm64
# loader and libraries where multiarch put them: pointed at the cross
# compiler's own copy of the C library (-L /usr/aarch64-linux-gnu), a
# program that starts a thread hangs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# Headers are shared between the architectures; libraries and pkg-config
# files are the arm64 ones.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
