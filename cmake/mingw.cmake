# Cross-build for Windows with MinGW-w64; the per-architecture toolchain
# files set TOVREL_MINGW_ARCH and include this. The -posix compilers give
# std::mutex and std::thread; the -win32 ones have neither.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${TOVREL_MINGW_ARCH})
set(CMAKE_C_COMPILER ${TOVREL_MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVREL_MINGW_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${TOVREL_MINGW_ARCH}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TOVREL_MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Programs built here run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
# The target's own binutils read and strip its binaries.
set(CMAKE_NM ${TOVREL_MINGW_ARCH}-w64-mingw32-nm)
set(CMAKE_OBJDUMP ${TOVREL_MINGW_ARCH}-w64-mingw32-objdump)
set(CMAKE_STRIP ${TOVREL_MINGW_ARCH}-w64-mingw32-strip)
