# fuzz_archive_walk: arbitrary bytes as an already deciphered archive image,
# walked with in-memory member files. The extractor's sources are compiled
# into the target itself, so that its coverage guides the fuzzer.
add_executable(fuzz_archive_walk ${CMAKE_CURRENT_LIST_DIR}/walk/fuzz_archive_walk.cpp ${MOJI_EXTRACTOR_SOURCES}
                                 ${MOJI_SHIFT_JIS_SOURCES})
target_include_directories(fuzz_archive_walk PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fuzz_archive_walk PRIVATE moji_common moji_fuzz_flags)
