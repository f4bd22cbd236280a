#!/usr/bin/env bash
# Archives made by seal, read back by seal -l, -t and -x without running
# them: a Linux self-extractor, a bare image and a DOS-style file that ends
# right after its image; wrong keywords, damage and files that are no
# archive; existing files, symbolic links and modification times.
# Usage: read_round_trip.sh SEAL UNSEAL [DOS_UNSEAL]
# With DOS_UNSEAL (UNSEAL.EXE) a real DOS self-extractor is read as well.
set -euo pipefail
seal=$1
unseal=$2
dos_unseal=${3:-}
source "$(dirname "$0")/shell_support.sh"

# Runs seal with the keyword line on standard input; its status, standard
# output and standard error go to $status, $work/out and $work/err.
run() {
  local keyword=$1
  shift
  status=0
  printf '%s\n' "$keyword" | "$seal" "$@" >"$work/out" 2>"$work/err" || status=$?
}

expect_status() {
  local expected=$1 what=$2
  [ "$status" -eq "$expected" ] || fail "$what: status $status, not $expected: $(cat "$work/out" "$work/err")"
}

expect_in() {
  local file=$1 text=$2 what=$3
  grep -qF -- "$text" "$work/$file" || fail "$what: '$text' missing from: $(cat "$work/$file")"
}

cd "$work"
mkdir in
(
  cd in
  for i in $(seq 1 300); do echo "line $i of a text that repeats"; done >A.TXT
  mkdir -p SUB DEEP/ER
  printf 'in a subdirectory\n' >SUB/INNER.TXT
  head -c 3000 /dev/urandom >DEEP/ER/X.BIN
  printf '\xe3\x81\x82\n' >"日本語.TXT"
  touch -d '2024-03-04 05:06:08' A.TXT SUB/INNER.TXT DEEP/ER/X.BIN 日本語.TXT
)
# DOS names, which a DOS self-extractor requires.
names=(A.TXT SUB/INNER.TXT DEEP/ER/X.BIN 日本語.TXT)

(cd in && printf 'Secret-1\n' | "$seal" --stub "$unseal" -o "$work/sfx" "${names[@]}") 2>/dev/null ||
  fail "sealing the self-extractor"
(cd in && printf 'Secret-1\n' | "$seal" --payload -o "$work/image" "${names[@]}") 2>/dev/null ||
  fail "sealing the image"
# Files that hold the image in a payload area but whose program is not
# seal's unseal: an MZ program, a shell script. Running them may do
# anything, so nothing is read from them unless --any-program asks.
python3 - "$work/image" "$work/dos.exe" "$work/script.sfx" <<'EOF'
import struct, sys
image = open(sys.argv[1], 'rb').read()
area = b'\x7fUNSEAL-PAYLOAD\x01' + struct.pack('<I', len(image)) + image
size = 512 + len(area)
header = b'MZ' + struct.pack('<HHHH', size % 512, (size + 511) // 512, 0, 32)
open(sys.argv[2], 'wb').write(header.ljust(512, b'\x90') + area)
open(sys.argv[3], 'wb').write(b'#!/bin/sh\necho running\nexit 0\n' + area)
EOF

archives=(sfx image)
if [ -n "$dos_unseal" ]; then
  (cd in && printf 'Secret-1\n' | "$seal" --stub "$dos_unseal" -o "$work/UNSEAL.EXE" "${names[@]}") 2>/dev/null ||
    fail "sealing a DOS self-extractor with $dos_unseal"
  archives+=(UNSEAL.EXE)
fi

for archive in "${archives[@]}"; do
  run Secret-1 -l "$archive"
  expect_status 0 "-l $archive"
  for name in "${names[@]}"; do
    grep -qE -- "-lh[01]-   2024-03-04 05:06:08 $name\$" out || fail "-l $archive: no line for $name: $(cat out)"
  done
  expect_in out "4 files" "-l $archive"

  run Secret-1 -t "$archive"
  expect_status 0 "-t $archive"
  expect_in out "All 4 members are intact." "-t $archive"

  run Secret-1 -x "$archive" -C "out-$archive"
  expect_status 0 "-x $archive"
  for name in "${names[@]}"; do
    cmp -s "in/$name" "out-$archive/$name" || fail "-x $archive: $name differs"
    [ "$(stat -c %Y "in/$name")" = "$(stat -c %Y "out-$archive/$name")" ] ||
      fail "-x $archive: $name has not the header's time"
  done
done

# The keyword from a file; the files listed as they are written.
printf 'Secret-1\n' >keyword
status=0
"$seal" -x -v --keyword-file keyword -C out-keyword sfx </dev/null >out 2>err || status=$?
expect_status 0 "--keyword-file"
expect_in out "SUB/INNER.TXT" "-v"
cmp -s in/A.TXT out-keyword/A.TXT || fail "--keyword-file: A.TXT differs"

# Grouped short options, as getopt reads them.
status=0
"$seal" -xv --keyword-file keyword -C out-grouped sfx </dev/null >out 2>err || status=$?
expect_status 0 "-xv"
expect_in out "SUB/INNER.TXT" "-xv"
cmp -s in/A.TXT out-grouped/A.TXT || fail "-xv: A.TXT differs"
status=0
"$seal" -tv --keyword-file keyword sfx </dev/null >out 2>err || status=$?
expect_status 0 "-tv"
expect_in out "All 4 members are intact." "-tv"

# One rule for names under each locale (none of them needs to be installed):
# seal -x makes the same file as the self-extractor and shows the same name
# where the console shows Japanese (a log shows what the screen would); on
# an ASCII console, where unseal shows '?', seal shows each byte escaped.
for locale in C POSIX C.UTF-8 ja_JP.SJIS ja_JP.eucJP unset; do
  rm -rf by-seal by-unseal
  mkdir by-seal by-unseal
  if [ "$locale" = unset ]; then environment=(env -u LC_ALL -u LANG -u LC_CTYPE)
  else environment=(env -u LANG -u LC_CTYPE LC_ALL="$locale"); fi
  "${environment[@]}" "$seal" -x -v --keyword-file keyword -C by-seal sfx </dev/null >seal.out 2>&1 ||
    fail "$locale: seal -x: $(cat seal.out)"
  (cd by-unseal && printf 'Secret-1\n' | "${environment[@]}" "$work/sfx" >"$work/unseal.out" 2>&1) || true
  [ "$(cd by-seal && find . | sort)" = "$(cd by-unseal && find . | sort)" ] ||
    fail "$locale: seal -x and unseal name the files differently: $(cd by-seal && ls) / $(cd by-unseal && ls)"
  shown=$(grep -a 'TXT$' seal.out | grep -av / | grep -av '^A.TXT$')
  case $locale in
  C | POSIX | ja_JP.eucJP | unset)
    [ "$shown" = '\x93\xFA\x96\x7B\x8C\xEA.TXT' ] || fail "$locale: seal -x shows '$shown'" ;;
  *)
    grep -qaF "\"$shown\"" unseal.out || fail "$locale: seal -x shows '$shown', unseal: $(grep -a TXT unseal.out)" ;;
  esac
done

# A wrong keyword, for each command: one message, nothing written.
for command in "-l sfx" "-t sfx" "-x sfx -C wrong-out"; do
  # shellcheck disable=SC2086
  run Secret-2 $command
  expect_status 1 "wrong keyword: $command"
  expect_in err "wrong keyword" "wrong keyword: $command"
  [ ! -s out ] || fail "wrong keyword: $command printed: $(cat out)"
done
[ ! -e wrong-out ] || fail "a wrong keyword made the directory to extract into"

# Damage: a byte of the last member's stored data changed in the image (the
# cipher works byte by byte, so only that byte changes).
(cd in && printf 'k\n' | "$seal" --payload --method lh0 -o "$work/stored" A.TXT SUB/INNER.TXT) 2>/dev/null
python3 - stored damaged <<'EOF'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
data[-3] ^= 0x01
open(sys.argv[2], 'wb').write(data)
EOF
run k -l damaged
expect_status 1 "-l damaged"
expect_in out "SUB/INNER.TXT  (FAILED: CRC error" "-l damaged"
run k -t damaged
expect_status 1 "-t damaged"
expect_in out "A.TXT  OK" "-t damaged"
expect_in out "SUB/INNER.TXT  FAILED: CRC error" "-t damaged"
run k -x damaged -C damaged-out
expect_status 1 "-x damaged"
expect_in err "damaged archive, nothing extracted" "-x damaged"
[ ! -e damaged-out ] || fail "a damaged archive was extracted"
# With --salvage, the members that check are written and the damaged one is
# not: of three, the last one's stored data changed by one byte.
(cd in && printf 'k\n' | "$seal" --payload --method lh0 -o "$work/stored3" A.TXT DEEP/ER/X.BIN SUB/INNER.TXT) \
  2>/dev/null
python3 - stored3 damaged3 <<'EOF'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
data[-3] ^= 0x01
open(sys.argv[2], 'wb').write(data)
EOF
# Damage that stops the walk partway, made in the deciphered image of
# stored3 (or of lh1-3, whose last member is coded) and enciphered again; and archives
# whose members before the damage may not be written as they are.
(cd in && printf 'k\n' | "$seal" --payload -o "$work/lh1-3" SUB/INNER.TXT DEEP/ER/X.BIN A.TXT) 2>/dev/null
python3 - "$(dirname "$0")/../dos" in <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
from sealed_image import archive, decipher, encipher, header_broken, member_spans, sizes_past_end

def plain_of(name):
    return decipher(open(name, "rb").read(), b"k")

def save(name, plain):
    open(name, "wb").write(encipher(bytes(plain), b"k"))

stored = plain_of("stored3")
third, third_end, _ = member_spans(stored)[2]
save("header3", header_broken(stored, 2))
save("past3", sizes_past_end(stored, 2))
save("past1", sizes_past_end(stored, 0))
save("cut-in-data3", stored[:third_end + 5])
save("cut-in-header3", stored[:third + 10])
save("cut-before3", stored[:third])
save("trailing", stored + b"junk")
save("header2", header_broken(stored, 1))
crc_and_header = bytearray(header_broken(stored, 2))
crc_and_header[member_spans(stored)[0][1] + 3] ^= 0x01  # and a byte of the first member's data
save("crc-and-header3", crc_and_header)
coded = plain_of("lh1-3")
save("lh1-cut3", coded[:member_spans(coded)[2][1] + 300])  # inside its codes
text = open(sys.argv[2] + "/A.TXT", "rb").read()
inner = open(sys.argv[2] + "/SUB/INNER.TXT", "rb").read()
# A name that would leave the directory, then a good one, then damage.
save("unsafe-then-damage", header_broken(archive([(b"..\\A.TXT", text), (b"SUB\\INNER.TXT", inner),
                                                  (b"C.TXT", b"c")]), 2))
# Two members that reach one file, then damage: refused, salvage or not.
save("twice-then-damage", header_broken(archive([(b"A.TXT", text), (b"A.TXT", b"other"), (b"C.TXT", b"c")]), 2))
EOF
# options, archive, status, a line of standard error, the files written
while IFS='|' read -r options archive expected message files; do
  rm -rf salvage-out
  # shellcheck disable=SC2086
  run k -x $options "$archive" -C salvage-out
  expect_status "$expected" "-x $options $archive"
  [ -z "$message" ] || expect_in err "$message" "-x $options $archive"
  written=$( (cd salvage-out 2>/dev/null && find . -type f | sort | tr '\n' ' ') || true)
  [ "$written" = "$files" ] || fail "-x $options $archive wrote '$written', not '$files'"
  for file in $files; do
    cmp -s "in/$file" "salvage-out/$file" || fail "-x $options $archive: $file differs"
  done
done <<'TABLE'
|damaged3|1|damaged archive, nothing extracted|
--salvage|damaged3|1|SUB/INNER.TXT: not extracted: CRC error|./A.TXT ./DEEP/ER/X.BIN 
--salvage|damaged3|1|warning: damaged archive: 1 of 3 members fail their check; writing the others|./A.TXT ./DEEP/ER/X.BIN 
--salvage|stored3|0||./A.TXT ./DEEP/ER/X.BIN ./SUB/INNER.TXT 
|header3|1|damaged archive, nothing extracted (--salvage writes the members that check)|
|header3|1|the archive is damaged after member 2 (DEEP/ER/X.BIN): member 3's header fails its checksum|
--salvage|header3|1|warning: the archive is damaged after member 2 (DEEP/ER/X.BIN): member 3's header fails its checksum; members after it cannot be read|./A.TXT ./DEEP/ER/X.BIN 
|past3|1|nothing extracted|
--salvage|past3|1|the archive is damaged after member 2 (DEEP/ER/X.BIN): member 3 (SUB/INNER.TXT)'s data run past the image's end|./A.TXT ./DEEP/ER/X.BIN 
|cut-in-data3|1|nothing extracted|
--salvage|cut-in-data3|1|the archive is damaged after member 2 (DEEP/ER/X.BIN): member 3 (SUB/INNER.TXT)'s data run past the image's end|./A.TXT ./DEEP/ER/X.BIN 
--salvage|cut-in-header3|1|the archive is damaged after member 2 (DEEP/ER/X.BIN): the image ends inside member 3's header|./A.TXT ./DEEP/ER/X.BIN 
--salvage|cut-before3|1|the archive is damaged after member 2 (DEEP/ER/X.BIN): the image ends without the archive's end byte|./A.TXT ./DEEP/ER/X.BIN 
--salvage|lh1-cut3|1|the archive is damaged after member 2 (DEEP/ER/X.BIN): member 3 (A.TXT)'s|./DEEP/ER/X.BIN ./SUB/INNER.TXT 
|trailing|1|nothing extracted|
--salvage|trailing|1|the archive is damaged after member 3 (SUB/INNER.TXT): 4 bytes follow the archive's end|./A.TXT ./DEEP/ER/X.BIN ./SUB/INNER.TXT 
--salvage|crc-and-header3|1|A.TXT: not extracted: CRC error|./DEEP/ER/X.BIN 
--salvage|crc-and-header3|1|the archive is damaged after member 2 (DEEP/ER/X.BIN): member 3's header|./DEEP/ER/X.BIN 
--salvage|header2|1|the archive is damaged after member 1 (A.TXT): member 2's header fails its checksum|./A.TXT 
--salvage|past1|1|damaged archive: member 1 (A.TXT)'s data run past the image's end|
--salvage|unsafe-then-damage|1|../A.TXT: not extracted: its name would not stay inside|./SUB/INNER.TXT 
--salvage|twice-then-damage|1|ambiguous archive: member 2 (A.TXT)|
TABLE
run k -t --salvage damaged3
expect_status 2 "-t --salvage"
expect_in err "--salvage is for -x only" "-t --salvage"
head -c -5 stored >cut
run k -l cut
expect_status 1 "-l cut image"
expect_in err "damaged archive" "-l cut image"
for program in dos.exe script.sfx; do
  for command in -l -t "-x -C foreign-out"; do
    # shellcheck disable=SC2086
    run Secret-1 $command "$program"
    expect_status 1 "$command $program"
    expect_in err "not a self-extractor made by seal" "$command $program"
    expect_in err "running it may do anything" "$command $program"
    [ ! -s out ] || fail "$command $program: printed $(cat out)"
  done
  [ ! -e foreign-out ] || fail "$program: extracted"
  run Secret-1 -l --any-program "$program"
  expect_status 0 "-l --any-program $program"
  expect_in err "tells nothing about what running the file does" "-l --any-program $program"
  expect_in out "4 files" "-l --any-program $program"
done

# A seal installed with its Linux stub alone says which of its own stubs it
# could not compare a refused file with: every one it lacks, also for a file
# that it compared with none, whose payload signature occurs twice.
mkdir -p lone/bin lone/lib/mojiview
cp "$seal" lone/bin/seal
cp "$unseal" lone/lib/mojiview/unseal
cat script.sfx script.sfx >twice.sfx
for program in dos.exe script.sfx twice.sfx; do
  status=0
  printf 'Secret-1\n' | lone/bin/seal -t "$program" >out 2>err || status=$?
  expect_status 1 "lone seal -t $program"
  expect_in err "could not compare it with all of its own stubs" "lone seal -t $program"
  expect_in err "no stub for --target windows" "lone seal -t $program"
  expect_in err "no stub for --target dos" "lone seal -t $program"
done
printf 'Secret-1\n' | lone/bin/seal -t sfx >out 2>err || fail "lone seal -t sfx: $(cat err)"

# A download cut short: seal's own program is told as such, wherever the cut.
cut_programs=(sfx)
[ -n "$dos_unseal" ] && cut_programs+=(UNSEAL.EXE)
for program in "${cut_programs[@]}"; do
  size=$(stat -c %s "$program")
  for cut in 300 5000 $((size - 3000)) $((size - 1)); do
    head -c "$cut" "$program" >cut-program
    run Secret-1 -t cut-program
    expect_status 1 "-t $program cut at $cut"
    expect_in err "a self-extractor made by seal, cut short" "-t $program cut at $cut"
  done
done

# Files that are no archive: no keyword is asked for.
: >empty
for file in /bin/sh empty; do
  status=0
  "$seal" -l "$file" </dev/null >out 2>err || status=$?
  expect_status 1 "-l $file"
  expect_in err "not an archive" "-l $file"
done
run k -t in/A.TXT
expect_status 1 "-t text file"
expect_in err "not an archive image" "-t text file"

# Existing files are kept, each named, unless --overwrite is given.
printf 'changed by the user\n' >out-sfx/A.TXT
run Secret-1 -x sfx -C out-sfx
expect_status 1 "-x over existing files"
for name in "${names[@]}"; do
  expect_in err "kept the existing $name" "-x over existing files"
done
[ "$(cat out-sfx/A.TXT)" = "changed by the user" ] || fail "an existing file was replaced"
run Secret-1 -x sfx -C out-sfx --overwrite
expect_status 0 "-x --overwrite"
cmp -s in/A.TXT out-sfx/A.TXT || fail "--overwrite did not replace A.TXT"

# A symbolic link in the directory is not followed out of it.
mkdir outside linked
ln -s "$work/outside" linked/SUB
run Secret-1 -x sfx -C linked
expect_status 1 "-x past a symbolic link"
expect_in err "SUB/INNER.TXT: not extracted: SUB on its way is a symbolic link" "-x past a symbolic link"
[ -z "$(ls -A outside)" ] || fail "a file was written through a symbolic link"
cmp -s in/A.TXT linked/A.TXT || fail "the other members were not extracted beside the link"

# A DOS self-extractor whose image passes 64 KiB, a member starting past it.
if [ -n "$dos_unseal" ]; then
  mkdir large
  head -c 150000 /dev/urandom >large/FIRST.BIN
  seq 1 20000 >large/SECOND.TXT
  (cd large && printf 'Secret-1\n' | "$seal" --stub "$dos_unseal" -o "$work/LARGE.EXE" FIRST.BIN SECOND.TXT) \
    2>/dev/null || fail "sealing a large DOS self-extractor"
  [ "$(stat -c %s LARGE.EXE)" -gt 150000 ] || fail "the large DOS self-extractor is too small"
  run Secret-1 -l LARGE.EXE
  expect_status 0 "-l LARGE.EXE"
  expect_in out "SECOND.TXT" "-l LARGE.EXE"
  run Secret-1 -t LARGE.EXE
  expect_status 0 "-t LARGE.EXE"
  run Secret-1 -x LARGE.EXE -C out-large
  expect_status 0 "-x LARGE.EXE"
  cmp -s large/FIRST.BIN out-large/FIRST.BIN && cmp -s large/SECOND.TXT out-large/SECOND.TXT ||
    fail "-x LARGE.EXE: the members differ"
fi

# A keyword for DOS is what its user types there, in Shift_JIS: sealed with
# さくら under this UTF-8 locale, the image deciphers with the Shift_JIS
# bytes (a Linux self-extractor of it, whose unseal adds up the bytes typed,
# takes those and not the UTF-8 ones), as one sealed under a Shift_JIS
# locale does; seal reads it with either. A Linux image keeps the bytes typed.
sakura_sjis=$'\x82\xb3\x82\xad\x82\xe7'
(cd in && printf 'さくら\n' | "$seal" --payload --target dos -o "$work/sakura.img" A.TXT) 2>/dev/null ||
  fail "sealing for DOS with さくら"
(cd in && printf '%s\n' "$sakura_sjis" | LC_ALL=ja_JP.SJIS "$seal" --payload --target dos -o "$work/sjis.img" \
  A.TXT) 2>/dev/null || fail "sealing for DOS under a Shift_JIS locale"
cmp -s sakura.img sjis.img || fail "さくら typed in UTF-8 and in Shift_JIS sealed different images for DOS"
printf '%s\n' "$sakura_sjis" | "$seal" --image sakura.img --stub "$unseal" -o sakura.sfx 2>err ||
  fail "the DOS image does not read with the Shift_JIS keyword: $(cat err)"
mkdir sakura-out
(cd sakura-out && printf '%s\n' "$sakura_sjis" | "$work/sakura.sfx" >"$work/out" 2>&1) || true
expect_in out "Completed." "unseal with the Shift_JIS keyword"
cmp -s in/A.TXT sakura-out/A.TXT || fail "unseal with the Shift_JIS keyword: A.TXT differs"
(cd sakura-out && printf 'さくら\n' | "$work/sakura.sfx" >"$work/out" 2>&1) || true
expect_in out "illegal decryption" "unseal with the UTF-8 keyword"
for keyword in さくら "$sakura_sjis"; do
  run "$keyword" -t sakura.img
  expect_status 0 "-t the DOS image with $keyword"
done
run さくらx -t sakura.img
expect_status 1 "-t the DOS image with a wrong keyword"
expect_in err "sakura.img: wrong keyword, or not an archive image: the first header does not check out" \
  "-t the DOS image with a wrong keyword"
(cd in && printf 'さくら\n' | "$seal" --payload -o "$work/linux-sakura.img" A.TXT) 2>/dev/null ||
  fail "sealing for Linux with さくら"
printf 'さくら\n' | "$seal" --image linux-sakura.img --stub "$unseal" -o linux-sakura.sfx 2>err ||
  fail "the Linux image does not read with the UTF-8 keyword: $(cat err)"
(cd in && printf 'a\xf0\x9f\x98\x80\n' | "$seal" --payload --target dos -o "$work/smile.img" A.TXT) 2>err &&
  fail "a keyword that a DOS user cannot type was taken"
expect_in err "the keyword holds U+1F600 (😀), which code page 932 lacks: a DOS user could not type it" \
  "a keyword that a DOS user cannot type"
if [ -n "$dos_unseal" ]; then
  (cd in && printf 'さくら\n' | "$seal" --stub "$dos_unseal" -o "$work/SAKURA.EXE" A.TXT) 2>/dev/null ||
    fail "sealing a DOS self-extractor with さくら"
  for keyword in さくら "$sakura_sjis"; do
    run "$keyword" -x SAKURA.EXE -C "out-sakura-${#keyword}"
    expect_status 0 "-x SAKURA.EXE with $keyword"
    cmp -s in/A.TXT "out-sakura-${#keyword}/A.TXT" || fail "-x SAKURA.EXE with $keyword: A.TXT differs"
  done
fi

# The command line.
for arguments in "-l" "-l -x sfx" "-l sfx sfx" "-t -C d sfx" "-l --stub x sfx"; do
  status=0
  # shellcheck disable=SC2086
  "$seal" $arguments </dev/null >out 2>err || status=$?
  expect_status 2 "seal $arguments"
done
"$seal" --help >out
expect_in out "casual reader" "--help"
expect_in out "gpg, age" "--help"

finish "read round trip"
