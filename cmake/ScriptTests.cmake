# moji_script_tests(GROUP COMMAND command... CASES case... [ENVIRONMENT var=value...]
#                   [PROPERTIES property value...])
# One test GROUP.CASE for each case: the command with the case as its last
# argument, the environment and the other test properties set on each.
function(moji_script_tests group)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "COMMAND;CASES;ENVIRONMENT;PROPERTIES")
  foreach(case ${arg_CASES})
    add_test(NAME ${group}.${case} COMMAND ${arg_COMMAND} ${case})
    if(arg_PROPERTIES)
      set_tests_properties(${group}.${case} PROPERTIES ${arg_PROPERTIES})
    endif()
    if(arg_ENVIRONMENT)
      set_tests_properties(${group}.${case} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
  endforeach()
endfunction()
