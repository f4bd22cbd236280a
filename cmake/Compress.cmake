# moji_gzip(TARGET OUTPUTS_VAR FILE...): compresses each FILE into
# <name>.gz of the current binary folder, as Debian installs manual pages
# and long documents: gzip -9 without the name and time stamp, so that the
# same file always gives the same bytes. OUTPUTS_VAR gets the .gz paths.
find_program(GZIP_PROGRAM gzip REQUIRED)

function(moji_gzip target outputs_var)
  set(outputs)
  foreach(file ${ARGN})
    get_filename_component(name ${file} NAME)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(
      OUTPUT ${output}
      COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${GZIP_PROGRAM} ${file} ${output}
      DEPENDS ${file}
      COMMENT "Compressing ${name}"
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
  set(${outputs_var} ${outputs} PARENT_SCOPE)
endfunction()
