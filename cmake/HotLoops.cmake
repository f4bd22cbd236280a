# The hot loops: the few sources that the trees of small programs compile
# for speed rather than size, one pair (source from the top, its options) a
# line, a list for each tree. moji_hot_loops(TREE [TARGET_DIRECTORY target])
# gives them their options, for the target's directory when one is named.
#
# DOS: the -lh1- model and decoder, the cursor and cipher, and the CRC are
# worth their size in speed, as a 386 runs them far faster at -O2; the rest
# of unseal (names, headers, the walk's messages) runs a few times a member
# and stays small at -Os, since every self-extractor carries it. The
# decoder's symbol walk stays a function of its own (see take_symbol). The
# glyph drawing gains more still at -O3, which unrolls the loop that turns a
# display byte's glyph columns into scan lines: a page of full-width text
# some 15% faster for 500 bytes of code.
set(MOJI_HOT_LOOPS_dos
    extractor/lh1_decoder.cpp "-O2 -fno-inline-functions-called-once"
    extractor/payload.cpp -O2
    extractor/crc16.cpp -O2
    viewer/text_drawing.cpp -O3)
# The static unseal: the same loops at -O2, the rest at -Os; the CRC at -O3,
# which writes the look-ups of its eight-byte step out. The code segment has
# room for them before its next page.
set(MOJI_HOT_LOOPS_static_unseal
    extractor/lh1_decoder.cpp -O2
    extractor/payload.cpp -O2
    extractor/crc16.cpp -O3)

function(moji_hot_loops tree)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TARGET_DIRECTORY" "")
  set(where)
  if(arg_TARGET_DIRECTORY)
    set(where TARGET_DIRECTORY ${arg_TARGET_DIRECTORY})
  endif()
  set(entries ${MOJI_HOT_LOOPS_${tree}})
  if(NOT entries)
    message(FATAL_ERROR "moji_hot_loops: no list of hot loops for the tree '${tree}'")
  endif()
  while(entries)
    list(POP_FRONT entries source options)
    separate_arguments(options)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/${source} ${where} PROPERTIES COMPILE_OPTIONS "${options}")
  endwhile()
endfunction()
