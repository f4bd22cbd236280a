# cmake -DPACKAGE=node_modules/fflate -DINPUT=bundle.js -DOUTPUT=zip.js -P with_licence.cmake
# Writes the bundle at INPUT to OUTPUT after a comment that names the
# package bundled in it, its version, and holds its licence text, so that
# the text travels with the code wherever the site goes.
file(READ "${PACKAGE}/package.json" manifest)
string(JSON name GET "${manifest}" name)
string(JSON version GET "${manifest}" version)
string(JSON licence GET "${manifest}" license)
file(READ "${PACKAGE}/LICENSE" text)
string(STRIP "${text}" text)
if(text MATCHES "\\*/")
  message(FATAL_ERROR "${PACKAGE}/LICENSE would end the comment that carries it")
endif()
file(READ "${INPUT}" bundle)
file(WRITE "${OUTPUT}" "/*! The page's zip writer (platform/web/zip/zip_entry.js) with ${name} ${version} (${licence}):\n\n${text}\n*/\n${bundle}")
