# The sources of codec/, for every tree that builds them (Linux, the static
# unseal, DOS, the page, the tests and the fuzz targets).
# The Shift_JIS byte classes: also unseal's on DOS.
set(MOJI_SHIFT_JIS_SOURCES shift_jis.cpp)
# The code page 932 table and its conversion to UTF-8, and UTF-8 itself:
# plain C, for the static unseal too; and the conversion back.
set(MOJI_CP932_SOURCES cp932_utf8.cpp cp932_table.cpp utf8.cpp)
set(MOJI_CP932_ENCODER_SOURCES cp932_encoder.cpp)
foreach(list MOJI_SHIFT_JIS_SOURCES MOJI_CP932_SOURCES MOJI_CP932_ENCODER_SOURCES)
  list(TRANSFORM ${list} PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
endforeach()
