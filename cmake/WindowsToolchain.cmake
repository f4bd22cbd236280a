# Windows programs (x86_64) with Debian's mingw-w64 cross compiler. The
# unseal carries its own start-up and imports only what every Windows has
# (platform/windows/); the test programs link mingw's C and C++ libraries
# statically, so that they need no DLL of the compiler either: the compiler
# of the POSIX thread model, whose C++ library has the std::mutex that
# GoogleTest uses.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MOJI_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MOJI_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MOJI_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MOJI_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MOJI_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(MOJI_WINDOWS_TARGET ON CACHE BOOL "Build the Windows programs (set by the windows toolchain)" FORCE)
