# The sources of platform/web/, for the page's tree (cmake --preset web).
# The bridge to the page's script, the exit, the viewer's PC services on the
# canvas, and the page's three tasks: a text, a self-extractor read, one made.
set(MOJI_WEB_PLATFORM_SOURCES page_bridge.cpp process.cpp viewer_platform.cpp)
set(MOJI_WEB_ENTRY_SOURCES text_entry.cpp archive_entry.cpp seal_entry.cpp)
# The entries that call the archive code, which reports bad input by
# exceptions.
set(MOJI_WEB_ARCHIVE_ENTRY_SOURCES archive_entry.cpp seal_entry.cpp)
foreach(list MOJI_WEB_PLATFORM_SOURCES MOJI_WEB_ENTRY_SOURCES MOJI_WEB_ARCHIVE_ENTRY_SOURCES)
  list(TRANSFORM ${list} PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
endforeach()
