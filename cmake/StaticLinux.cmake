# The static unseal: the project's compiler over musl's C library (Debian's
# musl-dev) with no C++ library, linked statically, so that the program has
# no interpreter and needs no shared library, locale file or iconv module of
# the machine it is sent to. moji_static_code() prepares an object library
# or program for that build; moji_static_program() also links it.
set(MOJI_MUSL_TRIPLE ${CMAKE_SYSTEM_PROCESSOR}-linux-musl)
set(MOJI_MUSL_INCLUDE /usr/include/${MOJI_MUSL_TRIPLE})
set(MOJI_MUSL_LIB /usr/lib/${MOJI_MUSL_TRIPLE})
if(NOT EXISTS ${MOJI_MUSL_LIB}/libc.a OR NOT EXISTS ${MOJI_MUSL_INCLUDE}/stdio.h)
  message(FATAL_ERROR "musl's static C library is missing (${MOJI_MUSL_LIB}/libc.a): "
                      "run scripts/install-deps, which installs musl-dev")
endif()

# The compiler's own headers (stddef.h, stdarg.h), which -nostdinc drops.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir
                  OUTPUT_VARIABLE moji_resource_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(MOJI_COMPILER_INCLUDE ${moji_resource_dir}/include)
else()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                  OUTPUT_VARIABLE MOJI_COMPILER_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

# The sanitizers' runtimes need glibc, and so do the host programs'
# hardening flags (cmake/Hardening.cmake): the fortified functions are
# glibc's, and -z now and -z relro act on a dynamic linker's relocations,
# which a static program without PIE has none of. The static build goes
# without them.
function(moji_drop_sanitizers target property)
  get_target_property(options ${target} ${property})
  if(options)
    list(FILTER options EXCLUDE REGEX "sanitize|^-fno-omit-frame-pointer$")
    list(REMOVE_ITEM options ${MOJI_HARDENING_COMPILE_OPTIONS} ${MOJI_HARDENING_LINK_OPTIONS})
    set_target_properties(${target} PROPERTIES ${property} "${options}")
  endif()
endfunction()

function(moji_static_code target)
  # The sanitizers' runtimes need glibc; the static build goes without.
  moji_drop_sanitizers(${target} COMPILE_OPTIONS)
  target_compile_options(${target} PRIVATE
    -nostdinc "SHELL:-isystem ${PROJECT_SOURCE_DIR}/platform/linux/musl" "SHELL:-isystem ${MOJI_MUSL_INCLUDE}"
    "SHELL:-isystem ${MOJI_COMPILER_INCLUDE}" -U_FORTIFY_SOURCE
    -Os -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-asynchronous-unwind-tables
    -ffunction-sections -fdata-sections)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

function(moji_static_program target)
  moji_static_code(${target})
  moji_drop_sanitizers(${target} LINK_OPTIONS)
  # Stripped: seal copies this file into every self-extractor.
  target_link_options(${target} PRIVATE -static -nostdlib -s -Wl,--gc-sections -Wl,-z,noseparate-code
                      -Wl,--build-id=none ${MOJI_MUSL_LIB}/crt1.o ${MOJI_MUSL_LIB}/crti.o)
  target_link_libraries(${target} PRIVATE ${MOJI_MUSL_LIB}/libc.a ${MOJI_MUSL_LIB}/crtn.o)
  # Without the compilers' notes (.comment) either, as Debian strips
  # programs; done here, once, so that the program in the build tree, the
  # one installed and the one the web page carries are the same bytes.
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment --remove-section=.note $<TARGET_FILE:${target}>
                     VERBATIM)
endfunction()
