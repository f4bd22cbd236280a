# Runs the code page 932 table generator into OUT and compares the result
# byte for byte with the COMMITTED table.
file(REMOVE "${OUT}")
execute_process(COMMAND "${GENERATOR}" --out "${OUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cp932gen failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}" "${COMMITTED}" RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${COMMITTED} differs from what cp932gen makes now; run the target cp932_table_regenerate")
endif()
message(STATUS "the committed table matches the generator's output")
