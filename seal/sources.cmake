# The sources of seal/: the command's parts, which its tests link too, and
# its main().
set(MOJI_SEAL_SOURCES command_line.cpp input_files.cpp keyword.cpp output.cpp progress.cpp stub_location.cpp
                      read_command.cpp)
set(MOJI_SEAL_MAIN_SOURCES main.cpp)
foreach(list MOJI_SEAL_SOURCES MOJI_SEAL_MAIN_SOURCES)
  list(TRANSFORM ${list} PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
endforeach()
