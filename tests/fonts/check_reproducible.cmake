# Runs the font generator into OUT and compares its tables byte for byte with
# the committed ones in SOURCES.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(
  COMMAND "${FONTGEN}" --misaki "${MISAKI}" --fixed "${FIXED}"
          --half-drawn "${SOURCES}/half_width_drawn.txt"
          --full-drawn "${SOURCES}/full_width_drawn.txt" --out "${OUT}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "fontgen failed (${status})")
endif()
foreach(table half_width_font.cpp full_width_font.cpp)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}/${table}" "${SOURCES}/${table}"
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${table} differs from what fontgen makes now; run the target fonts_regenerate")
  endif()
endforeach()
message(STATUS "both tables match the generator's output")
