# fuzz_text_to_pixels: arbitrary bytes as a text file, read into display
# lines and drawn into the emulated display page after page. The viewer's
# line reader and drawing code, the font tables and the display are compiled
# into the target itself, so that their coverage guides the fuzzer and ASan
# sees every read of the tables.
# The viewer's code without its entry and page loop (viewer.cpp), which
# need the keyboard.
set(text_fuzz_sources ${MOJI_VIEWER_SOURCES} ${MOJI_FONT_SOURCES} ${PROJECT_SOURCE_DIR}/platform/emulated/vga_memory.cpp)
list(REMOVE_ITEM text_fuzz_sources ${PROJECT_SOURCE_DIR}/viewer/viewer.cpp)
add_executable(fuzz_text_to_pixels ${CMAKE_CURRENT_LIST_DIR}/viewer/fuzz_text_to_pixels.cpp ${text_fuzz_sources})
target_include_directories(fuzz_text_to_pixels PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fuzz_text_to_pixels PRIVATE moji_fuzz_flags)
moji_fuzz_untraced_comparisons(viewer/text_drawing.cpp platform/emulated/vga_memory.cpp
                               tests/fuzz/viewer/fuzz_text_to_pixels.cpp)
