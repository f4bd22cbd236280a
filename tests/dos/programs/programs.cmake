# Small DOS programs for the DOSBox tests of the DOS layer (tests/dos),
# built by the DOS tree (platform/dos) beside its programs, on the same
# start-up and viewer services, into its test-programs/.
set(test_programs ${CMAKE_CURRENT_LIST_DIR})
set(test_bin ${CMAKE_BINARY_DIR}/test-programs)
moji_dos_program(BRKTEST 1024 ${test_bin} ${runtime_sources} ${viewer_platform_sources} ${test_programs}/break_test.cpp)
moji_dos_program(VIDMODE 1024 ${test_bin} ${runtime_sources} ${viewer_platform_sources} ${test_programs}/video_mode.cpp)
moji_dos_program(DISPRUN 1024 ${test_bin} ${runtime_sources} ${viewer_platform_sources} ${test_programs}/display_runs.cpp)
