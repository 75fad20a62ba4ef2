#!/usr/bin/env bash
# Runs the README's "A HotSync of a generated handheld" as a new user would: the commands of
# its sh blocks, read from the README itself so that the two cannot drift apart, in a fresh
# home folder with none of the settings variables set. Then checks what the README promises,
# and how hotsync ends for a handheld the desktop does not know and for one it has no
# ticket books for.
#   ReadmeWalkthrough.sh README BUILD_DIR
set -euo pipefail
readme=$1
build=$(cd "$2" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/tree"
ln -s "$build" "$work/tree/build"  # the commands name build/bin/... from the top of the tree

fail() {
  echo "FAIL: $*"
  exit 1
}

# The sh blocks of the section, in order.
awk '
  /^### A HotSync of a generated handheld$/ { inside = 1; next }
  inside && /^##/ { inside = 0 }
  inside && /^```sh$/ { block = 1; next }
  inside && block && /^```$/ { block = 0; next }
  inside && block { print }
' "$readme" >"$work/steps.sh"
[ -s "$work/steps.sh" ] || fail "no commands found in the README's walkthrough"

# A new account: its own home, no XDG or Tarnwick variables.
fresh() { env -i HOME="$work/home" PATH="$PATH" LANG=C.UTF-8 "$@"; }

cd "$work/tree"
if ! fresh bash -e -o pipefail "$work/steps.sh" >"$work/out" 2>&1; then
  cat "$work/out"
  fail "a step of the walkthrough failed"
fi
cat "$work/out"

[ "$(grep -c $'^-1\tOK Tarnwick$' "$work/out")" = 2 ] || fail "two HotSyncs ending \"OK Tarnwick\" expected"
[ "$(grep -c '^HotSync done$' "$work/out")" = 2 ] || fail "two HotSyncs ending \"HotSync done\" expected"
[ "$(tail -n 1 "$work/out")" = 20 ] || fail "20 citations expected after the second HotSync"
[ "$(grep -c '^ *[0-9]\+ \+[0-9]\+ \+20[0-9][0-9]-' "$work/out")" = 20 ] || fail "the citation listing shows 20 rows"

db=$work/home/.local/share/tarnwick/tarnwick.db

# The citations refer to the database's own agency, state, make, colour, location, zone and
# ordinance, and make-handheld said that it found no officers.
grep -q '^The database has no officers: the records refer to none.$' "$work/out" ||
  fail "make-handheld did not say that the database has no officers"
refs=$(fresh sqlite3 "$db" "select count(*) from citation c
  join config a on a.UniqueID = c.AgencyID and a.ConfigID = 600 and a.ElementText = 'HARBOR CITY'
  join config s on s.UniqueID = c.StateID and s.ConfigID = 602 join config m on m.UniqueID = c.MakeID and m.ConfigID = 702
  join config k on k.UniqueID = c.ColorID and k.ConfigID = 701 join config l on l.UniqueID = c.LocationID and l.ConfigID = 2000
  join config z on z.UniqueID = c.ZoneID and z.ConfigID = 3000 join ordinance o on o.UniqueID = c.OrdinanceID
  where c.SetFineAmt = o.SetAmt")
[ "$refs" = 20 ] || fail "$refs of the 20 citations refer to the database's own references"
statuses=$(fresh sqlite3 "$db" "select count(*) from citation c
  join config s on s.ConfigID = 801 and s.ElementID = c.Status and s.DeletedRecord = 0")
[ "$statuses" = 20 ] || fail "$statuses of the 20 citations have a status of the database's status list"
grep -q 'HARBOR CITY *CA' "$work/out" || fail "the citation listing does not show the agency and the state"

handheld=$work/home/handheld
[ "$(stat -c %a "$handheld")" = 700 ] || fail "the handheld folder is not 0700"
for file in "$handheld"/*; do
  [ "$(stat -c %a "$file")" = 600 ] || fail "$file is not 0600"
done

# Runs one HotSync of a handheld; checks its exit status and its last two lines.
expect_hotsync() {
  local folder=$1 status=$2 entry=$3 result=$4 got=0
  fresh build/bin/hotsync --handheld "$folder" --conduit TarnwickCNodbc.so >"$work/run" 2>&1 || got=$?
  cat "$work/run"
  [ "$got" = "$status" ] || fail "hotsync of $folder exited $got, not $status"
  [ "$(tail -n 2 "$work/run" | head -n 1)" = "$entry" ] || fail "the log of $folder does not end \"$entry\""
  [ "$(tail -n 1 "$work/run")" = "$result" ] || fail "hotsync of $folder does not end \"$result\""
}

# A handheld the desktop does not know: the conduit's log ends "OK Tarnwick", hotsync says so.
fresh build/bin/make-handheld "$work/home/stranger" --user "Officer Nobody" >/dev/null
expect_hotsync "$work/home/stranger" 3 $'-1\tOK Tarnwick' \
  'HotSync not done: the handheld "Officer Nobody" is not configured on the desktop'

# A known handheld for which the desktop has no free ticket books left.
fresh sqlite3 "$db" "insert into handheld (HandheldID, DeletedRecord) values ('Officer Kay', 0);"
fresh build/bin/make-handheld "$work/home/kay" --user "Officer Kay" >/dev/null
expect_hotsync "$work/home/kay" 1 $'22\tTarnwickCN returned: -9' \
  'HotSync failed: TarnwickCNodbc.so returned -9 (too few free ticket books for the handheld)'

echo "The README's HotSync walkthrough works as written."
