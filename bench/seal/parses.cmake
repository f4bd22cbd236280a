# The -lh1- parses that seal leaves out (lh1_parses.h): a library of their
# own, which only the seal benchmark and the tests that check the parses
# link, so that archive/'s library, which seal and the page build, carries
# only seal's parse. Included from the top for the benchmark and the tests
# alike, since a tree may build either without the other.
add_library(moji_lh1_parses STATIC ${CMAKE_CURRENT_LIST_DIR}/lh1_parses.cpp)
target_link_libraries(moji_lh1_parses PUBLIC moji_archive)
