#!/usr/bin/env bash
# tarnwick-opendb makes a new embedded database, opens an existing one again, and never
# writes into a file that holds another program's tables.
#   OpenDbTest.sh TARNWICK-OPENDB
set -euo pipefail
opendb=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home TARNWICK_DATA_DIR=$home/data TARNWICK_MACHINE_SETTINGS=$home/machine.ini
export TARNWICK_USER_SETTINGS=$home/user.ini XDG_CONFIG_HOME=$home/config
fail() { echo "FAIL: $*" >&2; exit 1; }

"$opendb" | grep -q '^Tarnwick database: ' || fail "a first start made no database"
"$opendb" | grep -q '^Tarnwick database: ' || fail "the database made does not open again"

rm -rf "$TARNWICK_DATA_DIR"; mkdir -p "$TARNWICK_DATA_DIR"
db=$TARNWICK_DATA_DIR/tarnwick.db
sqlite3 "$db" 'create table Invoice (Id integer primary key, Amount real); insert into Invoice values (1, 9.5);'
before=$(sha256sum "$db")
if out=$("$opendb" 2>&1); then fail "another program's file was taken: $out"; fi
grep -q "Not a Tarnwick database" <<<"$out" || fail "the refusal does not say why: $out"
[ "$(sha256sum "$db")" = "$before" ] || fail "another program's file was written to"
echo "1 passed, 0 failed"
