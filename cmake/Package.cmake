# The Debian package, made by CPack from the install layout:
#   cmake --build build/default --target package
# writes mojiview_<version>_amd64.deb into the build directory. The
# run-time dependencies are computed by dpkg-shlibdeps from the binaries.
set(MOJI_PACKAGE_MAINTAINER "mojiview developers <mojiview@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mojiview)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${MOJI_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Shift_JIS text pager with built-in fonts, and keyword self-extractors")
# CPack puts the summary first; this is the long description under it.
set(dos_paragraph "")
if(MOJI_DOS)
  set(dos_paragraph "

MS-DOS builds of both programs are included, and seal --target dos makes
self-extractors that run under MS-DOS, FreeDOS or DOSBox.")
endif()
if(MOJI_WINDOWS)
  string(APPEND dos_paragraph "

seal --target windows makes self-extractors that run on 64-bit Windows,
from the Windows unseal that the package carries as data.")
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "mojiview shows Japanese text in Shift_JIS (code page 932) a page at a
time. It needs no Japanese fonts or input method: it draws every
character itself from two bitmap fonts that it carries, into an emulated
VGA display of 640 x 480 pixels, shown in a window, or in a terminal that
draws sixel or kitty graphics.

unseal is a self-extracting archive: it carries an LZH archive enciphered
with a keyword, asks for the keyword and writes the files it holds. seal
makes such self-extractors from any files, and lists, tests and extracts
them without running them. The keyword keeps out a casual reader only; it
is no protection for secrets.${dos_paragraph}

An example self-extractor, /usr/share/doc/mojiview/examples/demo.sfx,
holds a demo archive; its keyword is mojiview.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Only the package: a source archive would be made from the work tree.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
