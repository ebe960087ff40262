# Builds fragbok.exe for 64-bit Windows with Debian's MinGW-w64 cross compiler
# (g++-mingw-w64-x86-64-posix: its threads are those of std::thread).
# cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FRAGBOK_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FRAGBOK_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FRAGBOK_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${FRAGBOK_MINGW}-windres)
set(CMAKE_AR ${FRAGBOK_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${FRAGBOK_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${FRAGBOK_MINGW}-strip CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${FRAGBOK_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and the thread library linked in: fragbok.exe runs
# alone, with no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
