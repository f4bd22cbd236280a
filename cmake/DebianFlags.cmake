# The host programs are built as Debian builds its packages: with the
# hardening flags of dpkg-buildflags (all of them, as
# DEB_BUILD_MAINT_OPTIONS=hardening=+all gives: _FORTIFY_SOURCE, the stack
# protector, -z relro and -z now), and stripped at install as dh_strip
# strips, of their symbols and of the compilers' notes (.comment, .note).
# Only the hardening flags are taken: the optimisation and debugging flags
# stay the build type's. The static unseal drops them again
# (cmake/StaticLinux.cmake); the sanitizer and fuzzing builds go without.
find_program(MOJI_DPKG_BUILDFLAGS dpkg-buildflags)
if(MOJI_DPKG_BUILDFLAGS AND NOT MOJI_SANITIZE AND NOT MOJI_FUZZ)
  set(hardening_default ON)
else()
  set(hardening_default OFF)
endif()
option(MOJI_DEBIAN_HARDENING "Build the host programs with dpkg-buildflags' hardening flags" ${hardening_default})

set(MOJI_HARDENING_COMPILE_OPTIONS "")
set(MOJI_HARDENING_LINK_OPTIONS "")
if(MOJI_DEBIAN_HARDENING)
  if(NOT MOJI_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "MOJI_DEBIAN_HARDENING needs dpkg-buildflags (package dpkg-dev; scripts/install-deps)")
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${MOJI_DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(debian_${kind} ${flags})
  endforeach()
  list(FILTER debian_CXXFLAGS INCLUDE REGEX "^-fstack-|^-fcf-protection|^-Werror=format")
  set(MOJI_HARDENING_COMPILE_OPTIONS ${debian_CPPFLAGS} ${debian_CXXFLAGS})
  set(MOJI_HARDENING_LINK_OPTIONS ${debian_LDFLAGS})
  add_compile_options(${MOJI_HARDENING_COMPILE_OPTIONS})
  add_link_options(${MOJI_HARDENING_LINK_OPTIONS})
  message(STATUS "Debian hardening: ${MOJI_HARDENING_COMPILE_OPTIONS} ${MOJI_HARDENING_LINK_OPTIONS}")
endif()

# `cmake --install --strip` and CPack strip with this, as dh_strip does.
if(CMAKE_STRIP AND NOT CMAKE_STRIP MATCHES "moji-strip$")
  set(MOJI_REAL_STRIP ${CMAKE_STRIP} CACHE INTERNAL "")
endif()
if(MOJI_REAL_STRIP)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/moji-strip.in ${CMAKE_BINARY_DIR}/moji-strip @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_STRIP ${CMAKE_BINARY_DIR}/moji-strip)
endif()
