#!/usr/bin/env bash
# Seals files with seal, extracts them with the self-extractor it wrote and
# compares them byte for byte; checks the refusals of the command line.
# Usage: round_trip.sh SEAL UNSEAL
set -euo pipefail
seal=$1
unseal=$2
source "$(dirname "$0")/shell_support.sh"

# Expects the command to fail with a message holding the given text.
expect_refusal() {
  local text=$1
  shift
  local status=0
  "$@" >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -eq 0 ]; then
    fail "accepted: $*"
  elif ! grep -qF -- "$text" "$work/err"; then
    fail "message of '$*' lacks '$text': $(cat "$work/err")"
  fi
}

# The self-extractor runs with into as its root directory, which holds
# nothing but it (and the directories members need), so that it can use
# nothing of this machine: chroot as root, else unshare -r + chroot; where
# neither works, it runs in into as the current directory.
enter_root=(chroot)
if [ "$(id -u)" -ne 0 ]; then
  enter_root=(unshare -r chroot)
  unshare -r chroot / true 2>/dev/null || enter_root=()
  [ "${#enter_root[@]}" -ne 0 ] || echo "note: no chroot here; the self-extractor runs in place" >&2
fi

run_in_root() {
  local archive=$1 keyword=$2 into=$3
  if [ "${#enter_root[@]}" -eq 0 ]; then
    (cd "$into" && printf '%s\n' "$keyword" | "$archive" >"$work/unseal.out" 2>&1) || true
    return
  fi
  cp "$archive" "$into/sfx"
  printf '%s\n' "$keyword" | "${enter_root[@]}" "$into" /sfx >"$work/unseal.out" 2>&1 || true
  rm -f "$into/sfx"
}

# Runs the self-extractor in an empty directory with the keyword line.
extract() {
  local archive=$1 keyword=$2 into=$3
  rm -rf "$into"
  mkdir -p "$into"
  run_in_root "$archive" "$keyword" "$into"
}

cd "$work"
mkdir in
(
  cd in
  : >empty.bin
  printf 'x' >one.bin
  head -c 30000 /dev/urandom >random.bin
  head -c 40000 /dev/zero >zeros.bin
  head -c 60000 "$seal" >program.bin
  for i in $(seq 1 400); do echo "line $i: the quick brown fox jumps over the lazy dog"; done >text.txt
  printf '\xe3\x81\x82\xe3\x81\x84\n' >"日本語.txt"
  mkdir sub
  printf 'in a subdirectory\n' >sub/inner.txt
)
files=(empty.bin one.bin random.bin zeros.bin program.bin text.txt 日本語.txt sub/inner.txt)

for method in auto lh0 lh1; do
  # lh0 would overflow the image with all files; store the smaller ones.
  if [ "$method" = lh0 ]; then set -- empty.bin one.bin random.bin text.txt 日本語.txt sub/inner.txt
  else set -- "${files[@]}"; fi
  if ! (cd in && printf 'Secret-1\n' | "$seal" --stub "$unseal" --method "$method" -o "$work/sfx-$method" "$@") \
      2>"$work/err"; then
    fail "seal --method $method: $(cat "$work/err")"
    continue
  fi
  [ "$(stat -c %a "sfx-$method")" = 755 ] || fail "sfx-$method is not mode 0755"
  # sub/ is not made beforehand: unseal makes it.
  into="$work/out-$method"
  mkdir -p "$into"
  run_in_root "$work/sfx-$method" Secret-1 "$into"
  grep -q '^Completed\.' "$work/unseal.out" || fail "$method: unseal did not complete: $(cat "$work/unseal.out")"
  # seal's own reader walks each member to where unseal's walk ends it.
  printf 'Secret-1\n' | "$seal" -t "$work/sfx-$method" >"$work/test.out" 2>&1 ||
    fail "$method: seal -t: $(cat "$work/test.out")"
  for file in "$@"; do
    cmp -s "in/$file" "$into/$file" || fail "$method: $file differs after the round trip"
  done
done

# A wrong keyword extracts nothing.
extract "$work/sfx-auto" 'Secret-2' "$work/wrong"
grep -q 'Error: illegal decryption\.' "$work/unseal.out" || fail "wrong keyword not refused: $(cat "$work/unseal.out")"
[ -z "$(ls -A "$work/wrong")" ] || fail "wrong keyword created files"

# The keyword from a file; the stub found beside seal (the build puts both
# in one directory); a 78-byte keyword.
long_keyword=$(printf 'k%.0s' $(seq 1 78))
printf '%s\n' "$long_keyword" >keyword
if (cd in && "$seal" --keyword-file "$work/keyword" -o "$work/sfx-default" text.txt </dev/null) 2>"$work/err"; then
  extract "$work/sfx-default" "$long_keyword" "$work/out-default"
  cmp -s in/text.txt out-default/text.txt || fail "keyword file: text.txt differs"
elif [ "$(dirname "$seal")" = "$(dirname "$unseal")" ]; then
  fail "seal without --stub: $(cat "$work/err")"
fi

# --payload writes the enciphered image only: no stub, smaller than one.
(cd in && printf 'Secret-1\n' | "$seal" --payload -o "$work/image.bin" text.txt) || fail "--payload failed"
[ -s image.bin ] && [ "$(stat -c %s image.bin)" -lt 65536 ] || fail "--payload image missing or too large"

# --image puts that image into a stub unchanged: the same file as sealing
# directly (the image is the same for the same files and keyword).
if (cd in && printf 'Secret-1\n' | "$seal" --stub "$unseal" -o "$work/sfx-direct" text.txt) &&
   printf 'Secret-1\n' | "$seal" --image "$work/image.bin" --stub "$unseal" -o "$work/sfx-image"; then
  cmp -s sfx-direct sfx-image || fail "--image: differs from sealing the same files directly"
  extract "$work/sfx-image" 'Secret-1' "$work/out-image"
  cmp -s in/text.txt out-image/text.txt || fail "--image: text.txt differs after the round trip"
else
  fail "--image: seal failed"
fi

# Stubs found from seal's own place, by --target: a copy of seal in a tree
# of its own sees only that tree.
mkdir -p tree/bin
cp "$seal" tree/bin/seal
expect_refusal "no stub for --target linux: $work/tree/lib/mojiview/unseal does not exist" \
  sh -c "printf 'k\n' | '$work/tree/bin/seal' -o '$work/big' in/text.txt"
expect_refusal "no stub for --target dos: $work/tree/share/mojiview/dos/UNSEAL.EXE does not exist" \
  sh -c "printf 'k\n' | '$work/tree/bin/seal' --target dos -o '$work/big' in/text.txt"
# An unseal beside an installed seal is no stub: the stub is in lib/mojiview/.
cp "$unseal" tree/bin/unseal
expect_refusal "no stub for --target linux: $work/tree/lib/mojiview/unseal does not exist" \
  sh -c "printf 'k\n' | '$work/tree/bin/seal' -o '$work/big' in/text.txt"
mkdir -p tree/lib/mojiview
mv tree/bin/unseal tree/lib/mojiview/unseal
if (cd in && printf 'k\n' | "$work/tree/bin/seal" --target linux -o "$work/sfx-tree" text.txt) 2>"$work/err"; then
  extract "$work/sfx-tree" k "$work/out-tree"
  cmp -s in/text.txt out-tree/text.txt || fail "--target linux: text.txt differs"
else
  fail "--target linux from a tree: $(cat "$work/err")"
fi
"$work/tree/bin/seal" --help >help.txt
grep -qF "linux  $work/tree/lib/mojiview/unseal" help.txt && grep -qF "dos    $work/tree/share/mojiview/dos/UNSEAL.EXE" help.txt &&
  grep -qF "windows $work/tree/share/mojiview/windows/UNSEAL.EXE" help.txt ||
  fail "--help does not show where the stubs are looked for: $(cat help.txt)"

# A directory stands for the regular files below it, sorted; a symbolic
# link below it is left out with a note.
mkdir -p dirarg/b dirarg/a/c
printf '1\n' >dirarg/z.txt
printf '2\n' >dirarg/b/y.txt
printf '3\n' >dirarg/a/c/x.txt
ln -s z.txt dirarg/link
if printf 'k\n' | "$seal" --stub "$unseal" -v -o "$work/sfx-tree-arg" dirarg 2>"$work/err"; then
  grep -F ' -> ' "$work/err" | cut -d' ' -f2 | tr '\n' ' ' >"$work/order"
  [ "$(cat "$work/order")" = "dirarg/a/c/x.txt dirarg/b/y.txt dirarg/z.txt " ] || fail "directory argument: order $(cat "$work/order")"
  grep -qF "left out 'dirarg/link', a symbolic link" "$work/err" || fail "directory argument: no note of the link: $(cat "$work/err")"
  grep -q 'creates no directories' "$work/err" && fail "the note that unseal makes no directories is still given"
  extract "$work/sfx-tree-arg" k "$work/out-tree-arg"
  for file in dirarg/a/c/x.txt dirarg/b/y.txt dirarg/z.txt; do
    cmp -s "$file" "$work/out-tree-arg/$file" || fail "directory argument: $file differs after the round trip"
  done
  [ ! -e "$work/out-tree-arg/dirarg/link" ] || fail "directory argument: the link was sealed"
else
  fail "seal of a directory: $(cat "$work/err")"
fi

# Refusals, each with its message and without leaving an output behind.
cd in
# A DOS self-extractor's image stays within 512 KiB; a Linux one's may pass it.
head -c 524000 /dev/urandom >large.bin
expect_refusal "over the 524288-byte limit" sh -c "printf 'k\n' | '$seal' --payload --target dos --method lh0 -o '$work/big' random.bin large.bin"
expect_refusal "what a DOS self-extractor holds (it runs with 560 KiB of memory free" sh -c "printf 'k\n' | '$seal' --payload --target dos --method lh0 -o '$work/big' random.bin large.bin"
rm -f large.bin
# Every name that DOS does not take is refused at once, on a line of its own,
# each with a name it takes.
touch 'long name.txt' CON.TXT
expect_refusal "seal: name 'long name.txt' is not a DOS name: a character DOS does not take in names (a DOS name for it: LONGNAME.TXT)" sh -c "printf 'k\n' | '$seal' --payload --target dos -o '$work/big' text.txt 'long name.txt' CON.TXT"
expect_refusal "seal: name 'CON.TXT' is not a DOS name: a DOS device name (a DOS name for it: CON_.TXT)" sh -c "printf 'k\n' | '$seal' --payload --target dos -o '$work/big' text.txt 'long name.txt' CON.TXT"
# A name too long for DOS is told in bytes, as DOS counts them.
expect_refusal "seal: name 'LONGNAME123.TXT' is not a DOS name: not an 8.3 name, which is up to 8 bytes before the dot (4 full-width characters) and 3 after it (a DOS name for it: LONGNAME.TXT)" "$seal" --payload --target dos -o "$work/big" LONGNAME123.TXT </dev/null
# With --dos-names each goes in under the name suggested for it, Japanese
# kept as far as the 8.3 bytes hold it, and each renaming is told.
mkdir -p '深い フォルダ'
touch '議事録 2027年1月.txt' '深い フォルダ/メモ.txt' メモ.txt
printf 'k\n' | "$seal" --payload --target dos --dos-names -o "$work/renamed.img" text.txt 'long name.txt' CON.TXT \
  '議事録 2027年1月.txt' '深い フォルダ/メモ.txt' メモ.txt 2>"$work/err" || fail "--dos-names: $(cat "$work/err")"
printf '%s\n' 'seal: long name.txt sealed as LONGNAME.TXT' 'seal: CON.TXT sealed as CON_.TXT' \
  'seal: 議事録 2027年1月.txt sealed as 議事録20.TXT' 'seal: 深い フォルダ/メモ.txt sealed as 深いフォ/メモ.TXT' >"$work/renamings"
cmp -s "$work/renamings" "$work/err" || fail "--dos-names told: $(cat "$work/err")"
printf 'k\n' | "$seal" -l "$work/renamed.img" | awk '$1 ~ /^[0-9]+$/ && NF == 7 { print $7 }' >"$work/listed"
printf '%s\n' text.txt LONGNAME.TXT CON_.TXT 議事録20.TXT 深いフォ/メモ.TXT メモ.txt >"$work/expected"
cmp -s "$work/expected" "$work/listed" || fail "--dos-names sealed: $(cat "$work/listed")"
expect_refusal "--dos-names is for a DOS self-extractor, not a Linux self-extractor" sh -c "printf 'k\n' | '$seal' --payload --dos-names -o '$work/big' 'long name.txt'"
expect_refusal "--dos-names has no use with --image" "$seal" --dos-names --image "$work/renamed.img" -o "$work/big"
rm -rf 'long name.txt' CON.TXT '議事録 2027年1月.txt' '深い フォルダ' メモ.txt
expect_refusal "(the unseal to copy; name another with --stub)" sh -c "printf 'k\n' | '$seal' --stub '$work/no-unseal' -o '$work/big' text.txt"
expect_refusal "not an unseal stub" sh -c "printf 'k\n' | '$seal' --stub /bin/sh -o '$work/big' text.txt"
expect_refusal "the keyword is empty" sh -c "printf '\n' | '$seal' --stub '$unseal' -o '$work/big' text.txt"
expect_refusal "over the 78-byte limit" sh -c "printf '%s\n' '${long_keyword}x' | '$seal' --stub '$unseal' -o '$work/big' text.txt"
expect_refusal "carriage return" sh -c "printf 'key\r\n' | '$seal' --stub '$unseal' -o '$work/big' text.txt"
expect_refusal "is absolute" sh -c "printf 'k\n' | '$seal' --stub '$unseal' -o '$work/big' '$work/in/text.txt'"
expect_refusal "'..'" sh -c "printf 'k\n' | '$seal' --stub '$unseal' -o '$work/big' ../in/text.txt"
expect_refusal "cannot open" sh -c "printf 'k\n' | '$seal' --stub '$unseal' -o '$work/big' missing.txt"
expect_refusal "would replace the input" sh -c "printf 'k\n' | '$seal' --stub '$unseal' -o text.txt text.txt"
expect_refusal "unknown method" "$seal" --method lh5 -o "$work/big" text.txt
expect_refusal "no output named" "$seal" text.txt
# With no arguments at all, the usage.
expect_refusal "Usage: seal [OPTION]... -o OUTPUT FILE..." "$seal"
expect_refusal "not a DOS stub, which --target dos asks for" sh -c "printf 'k\n' | '$seal' --target dos --stub '$unseal' -o '$work/big' text.txt"
expect_refusal "unknown target" "$seal" --target os2 -o "$work/big" text.txt
expect_refusal "--image takes no FILEs" "$seal" --image "$work/image.bin" -o "$work/big" text.txt
: >"$work/empty-image"
expect_refusal "holds no archive image" "$seal" --image "$work/empty-image" --stub "$unseal" -o "$work/big"
# Past 64 KiB an image goes into a Linux stub (one of zeros reads back as no
# archive); a DOS stub's limit is tested where the DOS programs are built.
head -c 65536 /dev/zero >"$work/huge-image"
expect_refusal "wrong keyword" sh -c "printf 'k\n' | '$seal' --image '$work/huge-image' --stub '$unseal' -o '$work/big'"
expect_refusal "would replace the input" "$seal" --image "$work/image.bin" --stub "$unseal" -o "$work/image.bin"
# The command line as getopt reads it: grouped short options, and a refused
# option named as it was written, never the program's path.
expect_refusal "unknown option '-q'" "$seal" -qv -o "$work/big" text.txt
expect_refusal "unknown option '-q'" "$seal" -vq -o "$work/big" text.txt
expect_refusal "unknown option '-q'" "$seal" -xq "$work/sfx-auto"
expect_refusal "unknown option '--bogus'" "$seal" --bogus=1 -o "$work/big" text.txt
expect_refusal "option '-o' needs an argument" "$seal" text.txt -vo
expect_refusal "option '--verbose' takes no argument" "$seal" --verbose=2 -o "$work/big" text.txt
expect_refusal "give only one of -l, -t and -x" "$seal" -lt "$work/sfx-auto"
expect_refusal "option '-o' has no use with -l, -t or -x" "$seal" -xvo "$work/big" "$work/sfx-auto"
expect_refusal "option '-C' is for -x only" "$seal" -C "$work" -o "$work/big" text.txt
# The output's directory is checked first: before the keyword is asked for
# (none is given here) and before anything is compressed.
expect_refusal "$work/none/big: the output's directory $work/none: No such file or directory" \
  "$seal" --stub "$unseal" -o "$work/none/big" text.txt </dev/null
expect_refusal "text.txt/big: text.txt is not a directory" "$seal" --stub "$unseal" -o text.txt/big text.txt </dev/null
expect_refusal "$work is a directory" "$seal" --stub "$unseal" -o "$work" text.txt </dev/null
[ ! -e "$work/big" ] || fail "a refused run left its output"
# -v says each member as soon as it is packed: those before the one that
# takes a DOS image past its limit are said before the refusal.
head -c 600000 /dev/urandom >"$work/in/noise.bin"
(printf 'k\n' | "$seal" --payload --target dos --method lh1 -v -o "$work/dos.img" text.txt \
  zeros.bin noise.bin) 2>"$work/err" && fail "a DOS image over its limit was made"
grep -q '^seal: text\.txt  -lh1-  [0-9]* -> [0-9]* bytes$' "$work/err" &&
  grep -q '^seal: zeros\.bin  -lh1-' "$work/err" && grep -q 'passed while packing' "$work/err" ||
  fail "-v did not say the members packed before the refusal: $(cat "$work/err")"
rm "$work/in/noise.bin"
# Members packed at once give the archive that one at a time gives.
for jobs in 1 8; do
  printf 'k\n' | "$seal" --payload --jobs="$jobs" -o "$work/jobs$jobs.img" ./* 2>"$work/err" ||
    fail "--jobs=$jobs: $(cat "$work/err")"
done
cmp -s "$work/jobs1.img" "$work/jobs8.img" || fail "--jobs=8 gave another image than --jobs=1"
expect_refusal "--jobs takes a count from 1 to 1024, not '0'" "$seal" --jobs=0 -o "$work/big" text.txt
expect_refusal "not '2x'" "$seal" --jobs 2x -o "$work/big" text.txt
expect_refusal "not '1025'" "$seal" --jobs=1025 -o "$work/big" text.txt
# An existing output, a dangling symbolic link too, is replaced only with
# --overwrite; refused, it stays as it was, and nothing else is left.
printf 'an earlier self-extractor\n' >"$work/existing"
ln -s "$work/nowhere" "$work/existing-link"
for refused in "--stub $unseal -o $work/existing text.txt" "--payload -o $work/existing text.txt" \
  "--image $work/image.bin --stub $unseal -o $work/existing" "--stub $unseal -o $work/existing-link text.txt"; do
  # shellcheck disable=SC2086 # the words of each case
  expect_refusal "exists already; nothing written (give --overwrite to replace it)" \
    sh -c "printf 'k\n' | '$seal' $refused"
done
[ "$(cat "$work/existing")" = "an earlier self-extractor" ] || fail "a refused -o changed the existing output"
[ "$(readlink "$work/existing-link")" = "$work/nowhere" ] || fail "a refused -o changed the existing link"
printf 'k\n' | "$seal" --stub "$unseal" --overwrite -o "$work/existing" text.txt 2>"$work/err" ||
  fail "--overwrite refused: $(cat "$work/err")"
printf 'k\n' | "$seal" -l "$work/existing" 2>/dev/null | grep -q 'text\.txt' || fail "--overwrite did not replace the output"
ls "$work" | grep -q '\.seal' && fail "a temporary file was left behind"
# Kept whole first: grep -q leaves at the first match, which could end seal by SIGPIPE.
"$seal" --help >"$work/help.txt" && grep -q 'Usage: seal' "$work/help.txt" || fail "--help"

finish "round trip"
