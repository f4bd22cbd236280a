# fuzz_lh1_decoder: arbitrary bytes as "-lh1-" streams of two members in a
# row. The decoder's sources are compiled into the target itself, so that
# their coverage guides the fuzzer.
set(lh1_fuzz_sources payload.cpp lh1_model.cpp lh1_tables.cpp lh1_decoder.cpp)
list(TRANSFORM lh1_fuzz_sources PREPEND ${PROJECT_SOURCE_DIR}/extractor/)
add_executable(fuzz_lh1_decoder ${CMAKE_CURRENT_LIST_DIR}/decoder/fuzz_lh1_decoder.cpp ${lh1_fuzz_sources})
target_include_directories(fuzz_lh1_decoder PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fuzz_lh1_decoder PRIVATE moji_fuzz_flags)
