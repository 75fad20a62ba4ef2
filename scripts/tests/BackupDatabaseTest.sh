#!/usr/bin/env bash
# The README's backup keeps the copy as private as the shared database: run as root with the
# usual umask into a folder every account may read, the copy has the database's group and mode
# (0660), an account of the group reads it and an account outside the group reads nothing of
# it; what the copy holds is the database's. A copy that cannot be made leaves the last one.
# Runs only as root (it takes other accounts' rights); elsewhere it is skipped (status 77).
#   BackupDatabaseTest.sh BACKUP-DATABASE
set -euo pipefail
backup=$1
[ "$(id -u)" = 0 ] && command -v setpriv >/dev/null || { echo "skipped: taking other accounts' rights needs root and setpriv"; exit 77; }
command -v sqlite3 >/dev/null || { echo "FAIL: the sqlite3 shell is needed" >&2; exit 1; }
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
chmod 0755 "$top"
passed=0
fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { passed=$((passed + 1)); }
as() {  # as UID GID COMMAND...: runs COMMAND as that account, with only that group
  local user=$1 group=$2
  shift 2
  setpriv --reuid="$user" --regid="$group" --clear-groups -- "$@"
}
# The shared database as the README sets it up: 0660 root:clerks in a 0770 folder of the group.
clerks=64000
srv=$top/srv
mkdir -m 0770 "$srv"
chgrp "$clerks" "$srv"
database=$srv/tarnwick.db
sqlite3 "$database" "pragma journal_mode=wal; create table officer (OfficerID int, Password text);
  insert into officer values (7, 'SECRET-WORD');" >/dev/null
chgrp "$clerks" "$database"
chmod 0660 "$database"
backups=$top/backups
mkdir -m 0755 "$backups"
copy=$backups/tarnwick.db

out=$(umask 022; "$backup" "$database" "$copy" 2>&1) || fail "the backup failed: $out"
[ "$(stat -c '%a %g' "$copy")" = "660 $clerks" ] || fail "the copy is $(stat -c '%A %U:%G' "$copy")"
[ "$(sqlite3 "$copy" "select Password from officer where OfficerID = 7")" = SECRET-WORD ] ||
  fail "the copy does not hold the database's rows"
[ -z "$(ls -A "$backups" | grep -vx tarnwick.db)" ] || fail "files were left beside the copy: $(ls -A "$backups")"
pass
# An account outside the group reads nothing of it; one of the group reads it.
if as 64002 64002 cat "$copy" >/dev/null 2>&1; then fail "an account outside the group read the copy"; fi
as 64002 64002 grep -c SECRET-WORD "$copy" >/dev/null 2>&1 && fail "an account outside the group found the password"
as 64001 "$clerks" head -c 15 "$copy" | grep -qx "SQLite format 3" || fail "an account of the group cannot read the copy"
pass

# A copy that cannot be made (a file that holds no database) says so and leaves the last copy
# as it was: never a half copy under its name, nothing beside it.
before=$(sha256sum "$copy")
echo "a few lines of notes, not a database" >"$srv/notes.db"
if out=$("$backup" "$srv/notes.db" "$copy" 2>&1); then fail "notes were copied as a database: $out"; fi
grep -qF "could not be made" <<<"$out" || fail "the failure was not said: $out"
[ "$(sha256sum "$copy")" = "$before" ] || fail "the last copy changed"
[ -z "$(ls -A "$backups" | grep -vx tarnwick.db)" ] || fail "files were left beside the copy: $(ls -A "$backups")"
pass

# A named pipe is no database: refused at once, never waited on.
mkfifo "$top/pipe.db"
if out=$(timeout 20 "$backup" "$top/pipe.db" "$backups/pipe.db" 2>&1); then fail "a named pipe was copied: $out"; fi
grep -qF "is not a database file" <<<"$out" || fail "the refusal does not say why: $out"
pass
echo "$passed passed, 0 failed"
