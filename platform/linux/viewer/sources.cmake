# The sources of platform/linux/viewer/: the viewer's PC services on Linux,
# which pick the window or the terminal, and the mojiview program (main()
# and what it says on standard error of the file it opens).
set(MOJI_LINUX_VIEWER_PLATFORM_SOURCES viewer_platform.cpp)
set(MOJI_MOJIVIEW_MAIN_SOURCES mojiview_main.cpp text_file_notes.cpp)
foreach(list MOJI_LINUX_VIEWER_PLATFORM_SOURCES MOJI_MOJIVIEW_MAIN_SOURCES)
  list(TRANSFORM ${list} PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
endforeach()
