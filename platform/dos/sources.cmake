# The sources of platform/dos/, for the DOS tree (cmake --preset dos), one a
# list by the programs that take them; in link order, which places them in
# the programs.
# The start-up, its C++ side (argc and argv, the memory routines), and the
# standard output and exit status.
set(MOJI_DOS_RUNTIME_SOURCES start.S runtime.cpp process.cpp)
# The viewer's PC services and its INT 23h and INT 24h handlers.
set(MOJI_DOS_VIEWER_PLATFORM_SOURCES break_entry.S critical_entry.S viewer_platform.cpp)
# MOJIVIEW.EXE's own: the text file and main().
set(MOJI_DOS_MOJIVIEW_SOURCES text_file.cpp mojiview_main.cpp)
# UNSEAL.EXE's own: Ctrl-C, the move of the payload area, the extractor's
# services (the keyword line, the members' files), and main().
set(MOJI_DOS_UNSEAL_SOURCES break_entry.S payload_move.S extractor_platform.cpp unseal_main.cpp)
foreach(list MOJI_DOS_RUNTIME_SOURCES MOJI_DOS_VIEWER_PLATFORM_SOURCES MOJI_DOS_MOJIVIEW_SOURCES
             MOJI_DOS_UNSEAL_SOURCES)
  list(TRANSFORM ${list} PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
endforeach()
