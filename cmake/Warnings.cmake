# Warning flags for every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
                    -Wcast-qual -Wformat=2 -Wundef -Wnull-dereference -Wimplicit-fallthrough)
if(MOJI_WERROR)
  add_compile_options(-Werror)
endif()
