# The web page as part of a Linux build: when Emscripten is here, a tree of
# the web preset is built inside this build tree (its web/ folder,
# cmake/TargetTree.cmake), as the DOS programs are, so that one build makes
# the site and `cmake --install` puts it in share/mojiview/web; tests/web
# drives it in a headless browser.
include(${CMAKE_CURRENT_LIST_DIR}/TargetTree.cmake)

find_program(MOJI_EMCC emcc)
if(MOJI_EMCC)
  set(web_default ON)
else()
  set(web_default OFF)
endif()
option(MOJI_WEB "Build the web page (in web/site of this tree) and its browser tests" ${web_default})
set(MOJI_WEB_INSTALL_DIR share/mojiview/web CACHE STRING "Where cmake --install puts the web page")

if(MOJI_WEB)
  # Besides Emscripten, the page's build minifies and bundles its scripts
  # with esbuild and fetches its zip writer's library with npm.
  foreach(tool esbuild npm)
    find_program(MOJI_WEB_${tool} ${tool})
    if(NOT MOJI_WEB_${tool})
      message(FATAL_ERROR "The web page needs ${tool} (Debian package ${tool}; scripts/install-deps installs it); "
                          "-DMOJI_WEB=OFF builds without the page")
    endif()
  endforeach()
  # The page carries this build's unseal and, where they are built, the DOS
  # and Windows UNSEAL.EXE.
  set(web_stubs -DMOJI_WEB_LINUX_STUB=$<TARGET_FILE:unseal>)
  set(web_depends unseal)
  if(MOJI_DOS)
    list(APPEND web_stubs -DMOJI_WEB_DOS_STUB=${MOJI_DOS_BIN_DIR}/UNSEAL.EXE)
    list(APPEND web_depends dos_programs)
  endif()
  if(MOJI_WINDOWS)
    list(APPEND web_stubs -DMOJI_WEB_WINDOWS_STUB=${MOJI_WINDOWS_UNSEAL})
    list(APPEND web_depends windows_programs)
  endif()
  # The icons of the page as an installed app: 文 drawn by icongen at the
  # sizes that a web app manifest asks for.
  set(web_icon_dir ${CMAKE_BINARY_DIR}/web_icons)
  set(web_icons)
  foreach(size 192 512)
    set(icon ${web_icon_dir}/icon-${size}.png)
    add_custom_command(OUTPUT ${icon}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${web_icon_dir}
                       COMMAND icongen --size ${size} --out ${icon}
                       DEPENDS icongen
                       COMMENT "Drawing the web page's ${size} px icon"
                       VERBATIM)
    list(APPEND web_icons ${icon})
  endforeach()
  add_custom_target(web_icons DEPENDS ${web_icons})
  set(MOJI_WEB_SITE_DIR ${CMAKE_BINARY_DIR}/web/site)
  moji_target_tree(web_page PRESET web DIR web
    CACHE ${web_stubs} -DMOJI_WEB_ICON_DIR=${web_icon_dir}
    DEPENDS ${web_depends} web_icons
    BYPRODUCTS ${MOJI_WEB_SITE_DIR}/index.html ${MOJI_WEB_SITE_DIR}/mojiview.js
               ${MOJI_WEB_SITE_DIR}/module_loader.js ${MOJI_WEB_SITE_DIR}/zip.js ${MOJI_WEB_SITE_DIR}/sw.js
               ${MOJI_WEB_SITE_DIR}/manifest.webmanifest)
  install(DIRECTORY ${MOJI_WEB_SITE_DIR}/ DESTINATION ${MOJI_WEB_INSTALL_DIR})
endif()
