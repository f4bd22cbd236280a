# The DOS programs as part of the default build: when the 16-bit toolchain
# works here, a tree of the dos preset is built inside this build tree (its
# dos/ folder, cmake/TargetTree.cmake), so that one build makes both and
# `cmake --install` installs this tree's MOJIVIEW.EXE and UNSEAL.EXE, the
# latter with this tree's payload; tests/dos runs them in DOSBox.
include(${CMAKE_CURRENT_LIST_DIR}/TargetTree.cmake)

function(moji_dos_toolchain_works result)
  set(probe ${CMAKE_BINARY_DIR}/dos_probe.cpp)
  file(WRITE ${probe} "#include <cstdint>\nuint16_t probe(uint16_t x) { return static_cast<uint16_t>(x + 1); }\n")
  execute_process(
    COMMAND g++ -m16 -march=i386 -ffreestanding -c ${probe} -o ${probe}.o
    RESULT_VARIABLE compiled OUTPUT_QUIET ERROR_QUIET)
  set(linked 1)
  if(compiled EQUAL 0)
    execute_process(COMMAND ld -m elf_i386 -r ${probe}.o -o ${probe}.r.o RESULT_VARIABLE linked OUTPUT_QUIET ERROR_QUIET)
  endif()
  file(REMOVE ${probe} ${probe}.o ${probe}.r.o)
  if(compiled EQUAL 0 AND linked EQUAL 0)
    set(${result} ON PARENT_SCOPE)
  else()
    set(${result} OFF PARENT_SCOPE)
  endif()
endfunction()

moji_dos_toolchain_works(dos_toolchain_default)
option(MOJI_DOS "Build MOJIVIEW.EXE and UNSEAL.EXE (in dos/ of this tree) and their DOSBox tests" ${dos_toolchain_default})
set(MOJI_DOS_INSTALL_DIR share/mojiview/dos CACHE STRING "Where cmake --install puts the DOS programs")

if(MOJI_DOS)
  set(MOJI_DOS_BINARY_DIR ${CMAKE_BINARY_DIR}/dos)
  set(MOJI_DOS_BIN_DIR ${MOJI_DOS_BINARY_DIR}/bin)
  if(UNSEAL_PAYLOAD)
    set(dos_payload ${UNSEAL_PAYLOAD})
  else()
    set(dos_payload ${CMAKE_BINARY_DIR}/extractor/demo/demo_payload.bin)
  endif()
  moji_target_tree(dos_programs PRESET dos DIR dos
    CACHE -DUNSEAL_PAYLOAD=${dos_payload}
    DEPENDS moji_unseal_payload
    BYPRODUCTS ${MOJI_DOS_BIN_DIR}/MOJIVIEW.EXE ${MOJI_DOS_BIN_DIR}/UNSEAL.EXE)
  install(FILES ${MOJI_DOS_BIN_DIR}/MOJIVIEW.EXE ${MOJI_DOS_BIN_DIR}/UNSEAL.EXE DESTINATION ${MOJI_DOS_INSTALL_DIR})
endif()
