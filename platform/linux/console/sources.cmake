# The sources of platform/linux/console/, for mojiview's layer and for the
# static unseal (and its test against glibc).
# Standard output through iconv, and the exit status: mojiview's.
set(MOJI_LINUX_CONSOLE_SOURCES process.cpp terminal_charset.cpp)
# Standard output through the code page 932 table: the static unseal's.
set(MOJI_PLAIN_PROCESS_SOURCES plain_process.cpp)
foreach(list MOJI_LINUX_CONSOLE_SOURCES MOJI_PLAIN_PROCESS_SOURCES)
  list(TRANSFORM ${list} PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
endforeach()
