#!/usr/bin/env bash
# tarnwick-opendb makes a new embedded database, opens an existing one again, works on the
# database file the stored connection names (and names that file in what it says), never
# makes a stored file that is missing, and never writes into a file that holds another
# program's tables.
#   OpenDbTest.sh TARNWICK-OPENDB
set -euo pipefail
opendb=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home TARNWICK_DATA_DIR=$home/data TARNWICK_MACHINE_SETTINGS=$home/machine.ini
export TARNWICK_USER_SETTINGS=$home/user.ini XDG_CONFIG_HOME=$home/config
passed=0
fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { passed=$((passed + 1)); }
store() {  # store CONNECTION: the machine's stored connection; none when empty
  rm -f "$TARNWICK_MACHINE_SETTINGS"
  [ -z "$1" ] || printf '[Software\\Quobel, Inc.\\Tarnwick\\Database]\nConnection=%s\n' "$1" >"$TARNWICK_MACHINE_SETTINGS"
}
foreign() {  # foreign FILE: another program's database
  sqlite3 "$1" 'create table Invoice (Id integer primary key, Amount real); insert into Invoice values (1, 9.5);'
}
embedded=$TARNWICK_DATA_DIR/tarnwick.db

# The embedded database: made at a first start, opened again after.
"$opendb" | grep -qF "Tarnwick database: \"$embedded\" (schema " || fail "a first start made no database"
"$opendb" | grep -qF "Tarnwick database: \"$embedded\" (schema " || fail "the database made does not open again"
pass
rm -rf "$TARNWICK_DATA_DIR"; mkdir -p "$TARNWICK_DATA_DIR"
foreign "$embedded"
before=$(sha256sum "$embedded")
if out=$("$opendb" 2>&1); then fail "another program's file was taken: $out"; fi
grep -qF "Not a Tarnwick database (it holds another program's tables): \"$embedded\"" <<<"$out" ||
  fail "the refusal does not say why or which file: $out"
[ "$(sha256sum "$embedded")" = "$before" ] || fail "another program's file was written to"
pass

# A stored connection naming another file: that file, and only it, is worked on and named.
rm -rf "$TARNWICK_DATA_DIR"
mkdir -p "$home/shared"
shared=$home/shared/agency.db
store ""
"$opendb" >/dev/null
mv "$embedded" "$shared"
rm -rf "$TARNWICK_DATA_DIR"
store "Provider=SQLite;Data Source=$shared"
out=$("$opendb" 2>&1) || fail "the stored Tarnwick file was refused: $out"
[[ "$out" == "Tarnwick database: \"$shared\" (schema "* ]] || fail "the stored file is not the one named: $out"
[ ! -e "$TARNWICK_DATA_DIR" ] || fail "the embedded database was made beside the stored one"
pass

gone=$home/shared/gone.db
store "Provider=SQLite;Data Source=$gone"
if out=$("$opendb" 2>&1); then fail "a missing stored file was opened: $out"; fi
grep -qF "The database file \"$gone\" does not exist" <<<"$out" || fail "the refusal does not name the missing file: $out"
[ ! -e "$gone" ] || fail "the missing stored file was made"
[ ! -e "$TARNWICK_DATA_DIR" ] || fail "the embedded database was made in its place"
pass

theirs=$home/shared/theirs.db
foreign "$theirs"
before=$(sha256sum "$theirs")
store "Provider=SQLite;Data Source=$theirs"
if out=$("$opendb" 2>&1); then fail "another program's stored file was taken: $out"; fi
grep -qF "Not a Tarnwick database (it holds another program's tables): \"$theirs\"" <<<"$out" ||
  fail "the refusal does not name the stored file: $out"
[ "$(sha256sum "$theirs")" = "$before" ] || fail "another program's stored file was written to"
pass

# The user's own embedded file, once stored, is made again like at a first start.
store "Provider=SQLite;Data Source=$embedded"
out=$("$opendb" 2>&1) || fail "the stored embedded file was not made again: $out"
[[ "$out" == "Tarnwick database: \"$embedded\" (schema "* ]] || fail "the embedded file is not the one named: $out"
pass
# A second name of the stored file (a hard link) would be a journal of its own over it: the
# file is refused by either name, and by a symbolic link to one, naming it and its other name;
# nothing is made beside any name. With the other name gone it opens again.
store "Provider=SQLite;Data Source=$shared"
"$opendb" >/dev/null || fail "the stored file does not open"
ln "$shared" "$home/shared/hard.db"
ln -s "$home/shared/hard.db" "$home/shared/link.db"
for name in "$shared" "$home/shared/hard.db" "$home/shared/link.db"; do
  named=$(readlink -f "$name")
  store "Provider=SQLite;Data Source=$name"
  if out=$("$opendb" 2>&1); then fail "a file of two names was opened through $name: $out"; fi
  grep -qF "The database $named has 1 other name (a hard link) on its disk." <<<"$out" ||
    fail "the refusal does not name the file and its other name: $out"
  grep -qF "remove its other name" <<<"$out" || fail "the refusal does not say what to change: $out"
done
[ -z "$(ls -A "$home/shared" | grep -e '-wal$' -e '-shm$')" ] || fail "files were made: $(ls -A "$home/shared")"
rm "$home/shared/hard.db" "$home/shared/link.db"
store "Provider=SQLite;Data Source=$shared"
out=$("$opendb" 2>&1) || fail "the file of one name again was refused: $out"
pass

# A stored database location that is no file (a named pipe, a device, a folder) is refused at
# once in words, never waited on, and left as it was.
mkfifo "$home/shared/pipe.db"
mkdir "$home/shared/folder.db"
names=("$home/shared/pipe.db" "$home/shared/folder.db")
# A device node of the test's own (it takes root): nothing of the system's is put at risk.
! mknod "$home/shared/device.db" c 1 3 2>/dev/null || names+=("$home/shared/device.db")
for name in "${names[@]}"; do
  case $name in *pipe.db) what="a named pipe" ;; *device.db) what="a device" ;; *) what="a folder" ;; esac
  store "Provider=SQLite;Data Source=$name"
  if out=$(timeout 60 "$opendb" 2>&1); then fail "$what was opened as the database: $out"; fi
  grep -qF "$name cannot be a database: it is $what, not a file." <<<"$out" || fail "$what was not refused in words: $out"
done
[ -p "$home/shared/pipe.db" ] && [ -z "$(ls -A "$home/shared/folder.db")" ] || fail "what was refused was changed"
rm -rf "$home/shared/pipe.db" "$home/shared/folder.db" "$home/shared/device.db"
pass

# The data folder named by a file or a named pipe: the start ends in words, and the name's
# mode is not changed (it never becomes the program's 0700); so too where the stored
# connection names the embedded database in it.
for stored in "" "Provider=SQLite;Data Source=$home/notafolder/tarnwick.db"; do
  store "$stored"
  for kind in file pipe; do
    rm -rf "$home/notafolder"
    if [ "$kind" = file ]; then echo notes >"$home/notafolder"; else mkfifo "$home/notafolder"; fi
    chmod 0666 "$home/notafolder"
    if out=$(TARNWICK_DATA_DIR=$home/notafolder timeout 60 "$opendb" 2>&1); then fail "a $kind was taken as the data folder: $out"; fi
    grep -qF "Cannot create $home/notafolder: Not a directory" <<<"$out" ||
      fail "the $kind was not refused in words (stored: ${stored:-none}): $out"
    [ "$(stat -c %a "$home/notafolder")" = 666 ] || fail "the $kind's mode was changed: $(stat -c %a "$home/notafolder")"
  done
done
rm -f "$home/notafolder"
store "Provider=SQLite;Data Source=$shared"
pass

# Another program (a HotSync's step, a long Mark; here the sqlite3 shell) holds the write lock.
# On a database at the current schema the start only reads: it goes on at once, says no wait,
# and leaves the other program's write its own. On a database a version behind, the start says
# that it waits and for what, waits at most its bound (a short one here, the README's 30 seconds
# otherwise), then says that another program kept the database busy and nothing was saved, and
# ends refused, the file as it was. Once the other program has finished, it works.
command -v sqlite3 >/dev/null || fail "the sqlite3 shell is needed"
hold() {  # hold: the sqlite3 shell takes the write lock of $shared and keeps it until let_go
  rm -f "$home/hold"
  mkfifo "$home/hold"
  sqlite3 "$shared" <"$home/hold" >/dev/null 2>&1 &
  holder=$!
  exec 7>"$home/hold"
  # The shell waits for the lock (a look below may hold it for a moment) rather than go on
  # without it.
  echo ".timeout 60000" >&7
  echo "begin immediate; create table held (n int);" >&7
  # Held once a try to take the lock without waiting is refused; a minute at most.
  local tries=0
  until ! sqlite3 "$shared" "pragma busy_timeout=0; begin immediate; rollback;" >/dev/null 2>&1; do
    kill -0 "$holder" 2>/dev/null || fail "the holding shell ended"
    tries=$((tries + 1))
    [ "$tries" -lt 1200 ] || fail "the holding shell did not take the write lock"
    sleep 0.05
  done
}
let_go() {
  echo "rollback;" >&7
  exec 7>&-
  wait "$holder" || true
}
hold
before=$(sha256sum "$shared")
out=$(TARNWICK_LOCK_WAIT_SECONDS=1 "$opendb" 2>&1) || fail "a start on a current database waited for another program's write: $out"
[ "$out" = "Tarnwick database: \"$shared\" (schema 1.2.22)" ] || fail "the start beside a held lock said more: $out"
[ "$(sha256sum "$shared")" = "$before" ] || fail "the file changed"
let_go
sqlite3 "$shared" "select name from sqlite_master where name = 'held'" | grep -q . && fail "the other program's write was taken"
sqlite3 "$shared" "update Version set Release = 21"
hold
before=$(sha256sum "$shared")
if out=$(TARNWICK_LOCK_WAIT_SECONDS=1 "$opendb" 2>&1); then fail "a start on an older database beside a held lock went on: $out"; fi
grep -qF "Waiting for another program (a HotSync?) that is writing the database..." <<<"$out" ||
  fail "the wait was not said: $out"
grep -qF "Another program kept the database busy for longer than 1 second; nothing was saved. Try again when it has finished." <<<"$out" ||
  fail "the end of the wait was not said in the README's words: $out"
[ "$(sha256sum "$shared")" = "$before" ] || fail "the file changed"
let_go
out=$("$opendb" 2>&1) || fail "the start after the other program had finished was refused: $out"
[ "$out" = "Tarnwick database: \"$shared\" (schema 1.2.22)" ] || fail "the older database was not brought up: $out"
pass

# Run as root: an account that may read the stored file but not write it is refused, naming
# the file and why, and leaves nothing beside it; its owner then works on it as before.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  clerks=$home/clerks
  as() {  # as UID GID COMMAND...: runs COMMAND as that account, with only that group
    local user=$1 group=$2
    shift 2
    setpriv --reuid="$user" --regid="$group" --clear-groups -- env HOME="$home/$user" \
      TARNWICK_DATA_DIR="$clerks" TARNWICK_MACHINE_SETTINGS="$home/$user/machine.ini" \
      TARNWICK_USER_SETTINGS="$home/$user/user.ini" XDG_CONFIG_HOME="$home/$user/config" "$@"
  }
  chmod 0755 "$home"
  mkdir -p "$clerks" "$home/64001" "$home/64002"
  chown 64001:64001 "$clerks" "$home/64001"
  chown 64002:64002 "$home/64002"
  # The owner's first start makes the database as its embedded one; then both name it.
  out=$(as 64001 64001 "$opendb" 2>&1) || fail "the owner did not make the database: $out"
  chmod 0777 "$clerks"
  for user in 64001 64002; do
    printf '[Software\\Quobel, Inc.\\Tarnwick\\Database]\nConnection=Provider=SQLite;Data Source=%s\n' \
      "$clerks/tarnwick.db" >"$home/$user/machine.ini"
    chown "$user:$user" "$home/$user/machine.ini"
  done
  [ -z "$(ls -A "$clerks" | grep -vx tarnwick.db)" ] || fail "the owner's program left files: $(ls -A "$clerks")"
  if out=$(as 64002 64002 "$opendb" 2>&1); then fail "an account that may only read the file opened it: $out"; fi
  grep -qF "may read the database $clerks/tarnwick.db but not write it: it belongs to user 64001" <<<"$out" ||
    fail "the refusal does not say why or which file: $out"
  [ -z "$(ls -A "$clerks" | grep -vx tarnwick.db)" ] || fail "the refused account left files: $(ls -A "$clerks")"
  out=$(as 64001 64001 "$opendb" 2>&1) || fail "the owner was locked out: $out"
  pass
fi
echo "$passed passed, 0 failed"
