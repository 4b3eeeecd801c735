# Initial cache of the fuzzing build (tools/fuzz: cmake -C fuzz/cache.cmake):
# Debian's clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
# The whole tree gets coverage instrumentation, so that the fuzzers steer by
# the sensor library, the simulated ISP and the runtime stand-in alike.
set(CMAKE_C_COMPILER clang CACHE STRING "")
set(CMAKE_CXX_COMPILER clang++ CACHE STRING "")
set(CMAKE_BUILD_TYPE Fuzz CACHE STRING "")
set(VT_FUZZ_FLAGS "-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all")
set(CMAKE_C_FLAGS_FUZZ "${VT_FUZZ_FLAGS}" CACHE STRING "")
set(CMAKE_CXX_FLAGS_FUZZ "${VT_FUZZ_FLAGS}" CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS_FUZZ "-fsanitize=address,undefined" CACHE STRING "")
set(CMAKE_SHARED_LINKER_FLAGS_FUZZ "-fsanitize=address,undefined" CACHE STRING "")
set(VISTUNE_FUZZ ON CACHE BOOL "")
set(VISTUNE_TESTS OFF CACHE BOOL "")
set(VISTUNE_BENCH OFF CACHE BOOL "")
