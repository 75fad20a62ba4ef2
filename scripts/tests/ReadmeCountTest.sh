#!/usr/bin/env bash
# Every count of the test programs the README gives ("the N test programs") is the number the
# build has.
#   ReadmeCountTest.sh README COUNT
set -euo pipefail
readme=${1:?usage: ReadmeCountTest.sh README COUNT}
count=${2:?usage: ReadmeCountTest.sh README COUNT}
said=$(tr '\n' ' ' <"$readme" | grep -oE 'the [0-9,]+ test programs' | tr -dc '0-9\n' || true)
[ -n "$said" ] || { echo "FAIL: the README gives no count of the test programs (\"the $count test programs\")"; exit 1; }
status=0
while read -r number; do
  if [ "$number" != "$count" ]; then
    echo "FAIL: the README says \"the $number test programs\"; the build has $count"
    status=1
  fi
done <<<"$said"
[ "$status" -ne 0 ] || echo "the README counts the $count test programs"
exit "$status"
