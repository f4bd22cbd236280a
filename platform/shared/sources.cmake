# The sources of platform/shared/, one a list, since each program takes only
# some: for Linux, the static unseal, the page and the fuzz targets.
set(MOJI_LOCALE_CHARSET_SOURCES ${CMAKE_CURRENT_LIST_DIR}/locale_charset.cpp)
set(MOJI_DOS_TIME_SOURCES ${CMAKE_CURRENT_LIST_DIR}/dos_time.cpp)
set(MOJI_HOST_MEMBER_PATH_SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_member_path.cpp)
