# Cross build for the camera: 32-bit ARM, hard-float, Debian's multiarch
# toolchain. Tests run through qemu-arm; binfmt is not relied on.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
# The toolchain's own root, and the machine's root for the multiarch
# libraries (TinyXML, GoogleTest, inih) under /usr/lib/arm-linux-gnueabihf.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
# No -L: the multiarch loader under /usr/lib/arm-linux-gnueabihf matches
# the multiarch libc, the one under /usr/arm-linux-gnueabihf does not.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
# GCC notes on ARM that the argument passing of some std:: types changed in
# GCC 7.1: everything here is built with one compiler, so they say nothing.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
