# The sources of platform/linux/host/, seal's and the archive code's layer
# over POSIX (platform/host_system.h), and the unnamed files that the static
# unseal shares with it.
set(MOJI_HOST_SYSTEM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_system.cpp)
set(MOJI_UNNAMED_FILE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/unnamed_file.cpp)
