# Writes the site's service worker (OUTPUT) from INPUT: @SITE_FILES@ becomes
# the list of the site's files in SITE (all but the worker itself), and
# @SITE_VERSION@ a digest of their names and contents.
file(GLOB names RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM names sw.js)
list(SORT names)
set(digests "")
set(quoted "")
foreach(name ${names})
  file(SHA256 ${SITE}/${name} digest)
  string(APPEND digests "${name} ${digest}\n")
  string(APPEND quoted "\"${name}\", ")
endforeach()
string(SHA256 SITE_VERSION "${digests}")
string(SUBSTRING ${SITE_VERSION} 0 16 SITE_VERSION)
set(SITE_FILES "[\"./\", ${quoted}]")
string(REPLACE ", ]" "]" SITE_FILES "${SITE_FILES}")
configure_file(${INPUT} ${OUTPUT} @ONLY)
