# The sources of platform/emulated/, for every tree that builds them (Linux,
# the static unseal, the page, the tests and the fuzz targets).
# The pieces that need no screen: VGA planes, the text stream (with the rule
# for its charset, over the code page 932 tables), the key queue.
set(MOJI_EMULATED_PARTS_SOURCES vga_memory.cpp text_file.cpp text_charset.cpp key_queue.cpp)
# The display services on those planes.
set(MOJI_EMULATED_VIDEO_SOURCES emulated_video.cpp)
# The mode set, and the key waits over a presenter (the page runs its own).
set(MOJI_EMULATED_MODE_SET_SOURCES emulated_pc.cpp)
set(MOJI_EMULATED_KEY_WAIT_SOURCES emulated_keys.cpp)
foreach(list MOJI_EMULATED_PARTS_SOURCES MOJI_EMULATED_VIDEO_SOURCES MOJI_EMULATED_MODE_SET_SOURCES
             MOJI_EMULATED_KEY_WAIT_SOURCES)
  list(TRANSFORM ${list} PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
endforeach()
