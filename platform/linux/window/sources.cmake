# The sources of platform/linux/window/: the SDL2 window presenter and its
# keys, built into mojiview's layer (platform/linux/viewer).
set(MOJI_WINDOW_PRESENTER_SOURCES window.cpp window_presenter.cpp)
list(TRANSFORM MOJI_WINDOW_PRESENTER_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
