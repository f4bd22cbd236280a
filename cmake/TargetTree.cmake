# The trees of the other targets inside a Linux build tree: each is this
# source tree configured for its target in a folder of the build tree and
# built as an external project, on every build (so that a changed input,
# such as the payload that UNSEAL.EXE carries, always gets in). Each build
# tree has trees of its own: two build trees never build into one, and what
# a tree makes always carries its own build tree's inputs.
#
#   moji_target_tree(NAME PRESET preset | TOOLCHAIN file  DIR folder
#                    [CACHE -DVAR=value...] [DEPENDS target...] [BYPRODUCTS file...])
#
# configures the tree with the preset (or with the toolchain file, this
# tree's generator and MOJI_WERROR) and the CACHE settings in
# CMAKE_BINARY_DIR/folder, writing what the configure says to
# folder_configure.log beside it, and builds it after the DEPENDS targets.
# BYPRODUCTS are the files that this tree's targets and tests use.
include(ExternalProject)

function(moji_target_tree name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PRESET;TOOLCHAIN;DIR" "CACHE;DEPENDS;BYPRODUCTS")
  if(NOT arg_DIR OR (NOT arg_PRESET AND NOT arg_TOOLCHAIN) OR (arg_PRESET AND arg_TOOLCHAIN))
    message(FATAL_ERROR "moji_target_tree(${name}): give DIR and one of PRESET or TOOLCHAIN")
  endif()
  if(arg_PRESET)
    set(how --preset ${arg_PRESET})
  else()
    set(how -G ${CMAKE_GENERATOR} -DCMAKE_TOOLCHAIN_FILE=${arg_TOOLCHAIN} -DMOJI_WERROR=${MOJI_WERROR})
  endif()
  set(binary_dir ${CMAKE_BINARY_DIR}/${arg_DIR})
  ExternalProject_Add(${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${binary_dir}
    CONFIGURE_COMMAND ""
    BUILD_COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${binary_dir} ${how} ${arg_CACHE}
          > ${CMAKE_BINARY_DIR}/${arg_DIR}_configure.log
    COMMAND ${CMAKE_COMMAND} --build ${binary_dir}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    DEPENDS ${arg_DEPENDS}
    BUILD_BYPRODUCTS ${arg_BYPRODUCTS})
endfunction()
