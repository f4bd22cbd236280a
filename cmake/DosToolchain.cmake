# Real-mode DOS programs with the host's GCC in 16-bit mode (g++-multilib),
# GNU ld with our linker script, and tools/mzexe for the MZ header. The
# programs carry their own runtime (platform/dos/); nothing of a C library
# is linked.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
# Nothing can be linked without our runtime, so the compiler checks only
# compile.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(MOJI_DOS_TARGET ON CACHE BOOL "Build the DOS programs (set by the dos toolchain)" FORCE)
