#!/usr/bin/env bash
# One image that is a whole archive under both forms of a keyword, the
# bytes as typed (UTF-8) and the code page 932 form that a DOS user types
# (tests/archive/two_form_image.h). Where a file does not say which form
# its user types (a bare image, an earlier release's DOS self-extractor)
# seal -l, -t, -x and --image refuse it; where it does, seal reads it with
# that form, and running it writes what seal lists.
# Usage: two_keyword_forms.sh SEAL MAKE_TWO_FORM_IMAGE UNSEAL DOS_1.0_EXE [DOS_UNSEAL]
set -euo pipefail
seal=$1
make=$2
unseal=$3
earlier_dos=$4
dos_unseal=${5:-}
source "$(dirname "$0")/shell_support.sh"

keyword="$(printf 'D%.0s' $(seq 1 40))さ"
run() {
  status=0
  printf '%s\n' "$keyword" | "$seal" "$@" >"$work/out" 2>"$work/err" || status=$?
}
expect_status() {
  [ "$status" -eq "$1" ] || fail "$2: status $status, not $1: $(cat "$work/out" "$work/err")"
}
# The names that the listing in out shows, one a line.
listed() {
  grep -oE '[A-Z0-9]+\.(TXT|BAT)$' "$work/out" | tr '\n' ' '
}

cd "$work"
stubs=("$earlier_dos" EARLIER.EXE "$unseal" linux.sfx)
if [ -n "$dos_unseal" ]; then stubs+=("$dos_unseal" CURRENT.EXE); fi
"$make" two.img "${stubs[@]}" && chmod +x linux.sfx || fail "making the two-form image"

refusal="two archives in one: one reads with the keyword's bytes as typed and another with its code page 932"
for file in two.img EARLIER.EXE; do
  for command in "-l" "-t" "-x -C out-$file"; do
    # shellcheck disable=SC2086
    run $command "$file"
    expect_status 1 "$command $file"
    grep -qF -- "$refusal" err || fail "$command $file: not refused as two archives: $(cat out err)"
    [ ! -s out ] || fail "$command $file printed: $(cat out)"
  done
  [ ! -e "out-$file" ] || fail "-x $file made the directory to extract into"
done
for target in dos linux; do
  run --image two.img --target "$target" -o "made-$target"
  expect_status 1 "--image --target $target"
  grep -qF -- "$refusal" err || fail "--image --target $target: not refused as two archives: $(cat err)"
  [ ! -e "made-$target" ] || fail "--image --target $target made a self-extractor"
done

# An image that one form reads goes only into the stub of the target whose
# user types that form.
printf 'sakura\r\n' >SAKURA.TXT
for made_for in linux dos; do
  printf 'さくら\n' | "$seal" --payload --target "$made_for" -o "$made_for.img" SAKURA.TXT 2>/dev/null ||
    fail "--payload --target $made_for"
  for target in linux dos; do
    status=0
    printf 'さくら\n' | "$seal" --image "$made_for.img" --target "$target" -o "into-$target" >out 2>err || status=$?
    if [ "$made_for" = "$target" ]; then
      expect_status 0 "a $made_for image --image --target $target"
    else
      expect_status 1 "a $made_for image --image --target $target"
      system=Linux
      [ "$target" = linux ] || system=DOS
      grep -qF "not with what a $system self-extractor is read with" err ||
        fail "a $made_for image --image --target $target: $(cat err)"
    fi
    rm -f "into-$target"
  done
  # A bare image is read with every form; -x writes with the one that reads.
  printf 'さくら\n' | "$seal" -x "$made_for.img" -C "x-$made_for" >out 2>err ||
    fail "-x $made_for.img: $(cat out err)"
  cmp -s SAKURA.TXT "x-$made_for/SAKURA.TXT" || fail "-x $made_for.img did not write SAKURA.TXT as sealed"
done

# A Linux self-extractor is read with the bytes as typed, as its user types
# them: seal lists and extracts what running it writes.
run -l linux.sfx
expect_status 0 "-l linux.sfx"
[ "$(listed)" = "A.TXT DOC1.TXT NOTES.TXT " ] || fail "-l linux.sfx lists $(listed)"
run -x linux.sfx -C by-seal
expect_status 0 "-x linux.sfx"
mkdir by-unseal
(cd by-unseal && printf '%s\n' "$keyword" | "$work/linux.sfx" >/dev/null 2>&1) || true
diff -r by-seal by-unseal >/dev/null || fail "seal -x and linux.sfx write different files"

# This release's DOS self-extractor is read with the code page 932 form
# only: the archive that UNSEAL.EXE writes (tests/dos runs it in DOSBox).
if [ -n "$dos_unseal" ]; then
  run -l CURRENT.EXE
  expect_status 0 "-l CURRENT.EXE"
  [ "$(listed)" = "A.TXT DOC1.TXT RUNME.BAT " ] || fail "-l CURRENT.EXE lists $(listed)"
  run -x CURRENT.EXE -C dos-out
  expect_status 0 "-x CURRENT.EXE"
  [ "$(cat dos-out/RUNME.BAT)" = "$(printf '@ECHO OFF\r\nECHO never listed\r')" ] || fail "RUNME.BAT: $(cat dos-out/RUNME.BAT)"
fi
finish "two keyword forms"
