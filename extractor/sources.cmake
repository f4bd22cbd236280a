# The sources of extractor/, for every tree that builds them (Linux, the
# static unseal, DOS, the page and the fuzz targets). The payload area itself
# is defined by the generated source of demo/ (or by a test).
set(MOJI_EXTRACTOR_SOURCES archive_walk.cpp crc16.cpp dos_name.cpp lh1_decoder.cpp lh1_model.cpp lh1_tables.cpp
                           member_header.cpp member_path.cpp payload.cpp unseal.cpp windows_name.cpp)
list(TRANSFORM MOJI_EXTRACTOR_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
