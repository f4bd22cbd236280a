# The programs a user runs (mojiview, unseal, seal) go to one bin/ folder of
# the build tree, as they are installed: seal finds its unseal stub beside
# itself in both places.
function(moji_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  install(TARGETS ${target} RUNTIME)
endfunction()
