# The sources of viewer/ and its fonts, for every tree that builds them
# (Linux, DOS, the page, the tests and the fuzz targets).
set(MOJI_VIEWER_SOURCES viewer_state.cpp viewer.cpp line_reader.cpp text_drawing.cpp)
list(TRANSFORM MOJI_VIEWER_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
set(MOJI_FONT_SOURCES half_width_font.cpp full_width_font.cpp)
list(TRANSFORM MOJI_FONT_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/fonts/)
