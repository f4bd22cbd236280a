# The sources of platform/linux/extractor/, for the Linux tree's libraries
# (glibc, for the tests) and the static unseal (musl).
# The keyword line without echo, the members' files, and the static unseal's
# look at its own file (whose pages the members' writes give back).
set(MOJI_LINUX_EXTRACTOR_SOURCES keyword_line.cpp member_file.cpp program_file.cpp)
# The terminal without echo while a keyword is typed.
set(MOJI_QUIET_TERMINAL_SOURCES quiet_terminal.cpp)
foreach(list MOJI_LINUX_EXTRACTOR_SOURCES MOJI_QUIET_TERMINAL_SOURCES)
  list(TRANSFORM ${list} PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
endforeach()
