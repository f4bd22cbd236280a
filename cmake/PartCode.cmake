# The programs' own code (common/, viewer/, extractor/) must build for a
# small real-mode target later: no exceptions, no RTTI, no heap, no iostreams,
# no host headers. moji_part_code() applies the compiler side of that rule to
# a target; scripts/check-part-code checks the includes.
function(moji_part_code target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
endfunction()
