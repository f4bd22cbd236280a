# The sources of platform/linux/terminal/, one a list, since the tests link
# the parts that need no terminal on their own.
# The terminal's graphics: sixel and kitty encoders of a frame.
set(MOJI_TERMINAL_GRAPHICS_SOURCES sixel_encoder.cpp kitty_encoder.cpp)
# The terminal's bytes as keys and replies.
set(MOJI_TERMINAL_KEYS_SOURCES terminal_keys.cpp)
# The terminal presenter: its settings and signals, its input (standard
# input as keys) and output, the graphics screen; built into mojiview's
# layer (platform/linux/viewer).
set(MOJI_TERMINAL_PRESENTER_SOURCES terminal.cpp stdin_keys.cpp terminal_display.cpp terminal_presenter.cpp)
foreach(list MOJI_TERMINAL_GRAPHICS_SOURCES MOJI_TERMINAL_KEYS_SOURCES MOJI_TERMINAL_PRESENTER_SOURCES)
  list(TRANSFORM ${list} PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
endforeach()
