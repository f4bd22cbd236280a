# The sources of archive/, for seal's tree and the page's.
# What seal and the page share: making images and self-extractors, reading,
# listing and testing them.
set(MOJI_ARCHIVE_SOURCES archive.cpp cipher.cpp elf_stub.cpp lh1_encoder.cpp lh1_optimal_parse.cpp match_finder.cpp packing_in_order.cpp
                         checking_in_order.cpp mz_stub.cpp pe_stub.cpp names.cpp self_check.cpp sealing.cpp stub.cpp reader.cpp member_names.cpp
                         program_identity.cpp earlier_stubs.cpp stub_kind.cpp listing.cpp keyword_charset.cpp)
# Extraction into host files: seal -x only (the page offers downloads).
set(MOJI_ARCHIVE_EXTRACT_SOURCES extract.cpp)
# The cursor's own area, for programs that have none of their own.
set(MOJI_ARCHIVE_AREA_SOURCES payload_area.cpp)
# SHA-256 from nettle: seal only (the page has the browser compute it).
set(MOJI_SHA256_SOURCES sha256.cpp)
foreach(list MOJI_ARCHIVE_SOURCES MOJI_ARCHIVE_EXTRACT_SOURCES MOJI_ARCHIVE_AREA_SOURCES MOJI_SHA256_SOURCES)
  list(TRANSFORM ${list} PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
endforeach()
