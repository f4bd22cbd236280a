#!/usr/bin/env bash
# seal -l, -t and -x on a self-extractor whose members decode to far more
# than the memory it is given: each member is checked, and written, without
# holding its bytes, so all three work and -x writes every member whole.
# Not for a sanitizer build, whose shadow memory no address-space limit fits.
# Usage: bounded_read_test.sh SEAL UNSEAL
set -euo pipefail
seal=$1
unseal=$2
source "$(dirname "$0")/shell_support.sh"

member_size=$(((1 << 24) - 1)) # the most a member holds
members=8                      # 128 MiB decoded, from a file of under 3 MB
limit_kb=$((64 * 1024))        # half of that, for seal's whole address space

cd "$work"
mkdir in
names=()
for index in $(seq 1 $members); do
  truncate -s "$member_size" "in/ZERO$index.DAT"
  names+=("ZERO$index.DAT")
done
(cd in && printf 'Bounded\n' | "$seal" --stub "$unseal" -o "$work/sfx" "${names[@]}") 2>/dev/null ||
  fail "sealing the self-extractor"

for command in "-l sfx" "-t sfx" "-x sfx -C out"; do
  status=0
  (ulimit -v "$limit_kb" && printf 'Bounded\n' | "$seal" $command) >out.txt 2>err.txt || status=$?
  [ "$status" -eq 0 ] || fail "seal $command within $limit_kb KB: status $status: $(cat err.txt)"
done
for name in "${names[@]}"; do
  cmp -s "in/$name" "out/$name" || fail "-x within $limit_kb KB: $name differs"
done
finish bounded_read_test
