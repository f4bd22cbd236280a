# The Windows unseal as part of the default build: when mingw-w64 works
# here, a Windows tree with the windows preset's settings is configured and
# built inside this build tree (its windows/ folder) as an external project,
# so that one build makes UNSEAL.EXE for Windows and its unit tests, which
# tests/windows runs under wine. Each build tree has a Windows tree of its
# own (cmake/TargetTree.cmake). The stub is built bare (an empty image): a self-extractor is the stub
# with its image appended after it.
include(${CMAKE_CURRENT_LIST_DIR}/TargetTree.cmake)

function(moji_windows_toolchain_works result)
  set(probe ${CMAKE_BINARY_DIR}/windows_probe.cpp)
  file(WRITE ${probe} "#include <windows.h>\nint probe() { return static_cast<int>(GetACP()); }\n")
  execute_process(
    COMMAND x86_64-w64-mingw32-g++-posix -c ${probe} -o ${probe}.o
    RESULT_VARIABLE compiled OUTPUT_QUIET ERROR_QUIET)
  file(REMOVE ${probe} ${probe}.o)
  if(compiled EQUAL 0)
    set(${result} ON PARENT_SCOPE)
  else()
    set(${result} OFF PARENT_SCOPE)
  endif()
endfunction()

moji_windows_toolchain_works(windows_toolchain_default)
option(MOJI_WINDOWS "Build UNSEAL.EXE for Windows (in windows/ of this tree) and its tests under wine"
       ${windows_toolchain_default})

if(MOJI_WINDOWS)
  set(MOJI_WINDOWS_BINARY_DIR ${CMAKE_BINARY_DIR}/windows)
  set(MOJI_WINDOWS_UNSEAL ${MOJI_WINDOWS_BINARY_DIR}/bin/UNSEAL.EXE)
  set(MOJI_WINDOWS_TEST_BIN ${MOJI_WINDOWS_BINARY_DIR}/test-programs)
  moji_target_tree(windows_programs PRESET windows DIR windows
    CACHE -DMOJI_TESTS=${MOJI_TESTS}
    BYPRODUCTS ${MOJI_WINDOWS_UNSEAL} ${MOJI_WINDOWS_TEST_BIN}/extractor_decoder_tests.exe
               ${MOJI_WINDOWS_TEST_BIN}/unseal_walk_tests.exe)
  # The stub that seal --target windows copies: data for any machine.
  set(MOJI_WINDOWS_INSTALL_DIR share/mojiview/windows CACHE STRING "Where cmake --install puts the Windows stub")
  install(FILES ${MOJI_WINDOWS_UNSEAL} DESTINATION ${MOJI_WINDOWS_INSTALL_DIR})
endif()
