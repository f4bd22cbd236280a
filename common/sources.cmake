# The sources of common/, for every tree that builds them (Linux, the static
# unseal, DOS, the page).
set(MOJI_COMMON_SOURCES console.cpp)
list(TRANSFORM MOJI_COMMON_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
