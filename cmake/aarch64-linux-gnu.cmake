# Cross-building for 64-bit ARM with Debian's cross compiler (g++-aarch64-linux-gnu):
#
#   cmake -S . -B build/aarch64 -G Ninja --toolchain cmake/aarch64-linux-gnu.cmake \
#     -DQUILLNET_BUILD_GUI=OFF -DQUILLNET_BUILD_TESTS=OFF \
#     -DHWY_INCLUDE_DIR=HEADERS -DCLI11_INCLUDE_DIR=HEADERS
#
# Libraries and headers come from the target's own folder, /usr/aarch64-linux-gnu, never from the
# build machine's /usr/include or /usr/lib. Highway and CLI11 are headers only, the same for every
# processor: HEADERS is a folder holding just their folders (hwy/ and CLI/, links to the build
# machine's will do), so that nothing else of the build machine's /usr/include reaches the build.
# The programs built run under qemu-aarch64 (Debian's qemu-user), which CMake uses to run them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
# Debian's cross compiler looks in the build machine's /usr/include after the target's folder;
# compiling with the target's folder as the system root moves that last search there, where there
# is no usr/include. (Linking keeps the root /: the target's libc.so names its files in full.)
set(CMAKE_SYSROOT_COMPILE /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
