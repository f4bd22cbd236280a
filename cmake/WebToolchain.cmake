# The web page with Debian's Emscripten. The node on PATH does not see
# Debian's node modules, which emcc's JavaScript steps load, so emcc always
# runs with NODE_PATH pointing at them: set here for the calls that CMake
# makes while it configures, and put before every compile and link.
set(MOJI_NODE_PATH /usr/share/nodejs)
set(ENV{NODE_PATH} ${MOJI_NODE_PATH})
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(moji_node_env ${CMAKE_COMMAND} -E env NODE_PATH=${MOJI_NODE_PATH})
set(CMAKE_C_COMPILER_LAUNCHER ${moji_node_env})
set(CMAKE_CXX_COMPILER_LAUNCHER ${moji_node_env})
set(CMAKE_CXX_LINKER_LAUNCHER ${moji_node_env})
set(MOJI_WEB_TARGET ON CACHE BOOL "Build the web page (set by the web toolchain)" FORCE)
