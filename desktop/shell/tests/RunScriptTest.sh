#!/usr/bin/env bash
# The run script's talk: it says what it is doing, shows the build's progress (one line
# that updates on a terminal, a line a tenth elsewhere), shows a failed build's errors and
# starts no program then. Runs a copy of the script beside stand-ins for the package
# check, the build and the program.
#   RunScriptTest.sh PATH-OF-RUN
set -euo pipefail
run=${1:?usage: RunScriptTest.sh PATH-OF-RUN}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect() {  # expect TEXT FILE WHAT
  grep -qF -- "$1" "$2" || fail "$3: no \"$1\" in: $(cat -v "$2")"
}

mkdir -p "$tmp/tree/scripts" "$tmp/tree/build/bin"
cp "$run" "$tmp/tree/run"
printf '#!/usr/bin/env bash\nexit 0\n' >"$tmp/tree/scripts/install-deps"
cat >"$tmp/tree/scripts/build" <<'EOF'
#!/usr/bin/env bash
for i in $(seq 1 20); do echo "[$i/20] Building CXX object desktop/shell/CMakeFiles/tw_shell.dir/file$i.cpp.o"; done
if [ -n "${STUB_BUILD_ERROR:-}" ]; then
  echo "FAILED: desktop/shell/CMakeFiles/tw_shell.dir/file7.cpp.o"
  echo "file7.cpp:12:3: error: $STUB_BUILD_ERROR"
  exit 1
fi
echo "[20/20] Linking CXX executable bin/TarnwickDT"
EOF
printf '#!/usr/bin/env bash\necho "TarnwickDT started with $*"\n' >"$tmp/tree/build/bin/TarnwickDT"
chmod +x "$tmp/tree/run" "$tmp/tree/scripts/"* "$tmp/tree/build/bin/TarnwickDT"
unset TARNWICK_BUILD_DIR

# Output to a file: what it does, a line at every tenth of the build, then the program.
"$tmp/tree/run" --first >"$tmp/out" 2>"$tmp/err" || fail "the run ended with $?"
expect "run: checking the Debian packages" "$tmp/err" "no terminal"
expect "run: bringing the build in $tmp/tree/build up to date" "$tmp/err" "no terminal"
expect "run: building, step 2 of 20" "$tmp/err" "no terminal"
expect "run: building, step 20 of 20" "$tmp/err" "no terminal"
expect "run: starting TarnwickDT" "$tmp/err" "no terminal"
expect "TarnwickDT started with --first" "$tmp/out" "no terminal"
[ "$(grep -c 'building, step' "$tmp/err")" -le 11 ] || fail "more than a line a tenth: $(cat "$tmp/err")"

# On a terminal: one line, rewritten in place, naming what is being built.
script -qec "$tmp/tree/run --second" /dev/null >"$tmp/tty" </dev/null || fail "the run on a terminal ended with $?"
expect $'\r' "$tmp/tty" "terminal"
expect "run: building, step 13 of 20: compiling file13.cpp" "$tmp/tty" "terminal"
expect "run: building, step 20 of 20: linking TarnwickDT" "$tmp/tty" "terminal"
expect "TarnwickDT started with --second" "$tmp/tty" "terminal"
[ "$(tr '\r' '\n' <"$tmp/tty" | grep -c 'building, step')" -eq 21 ] || fail "not one rewrite a step: $(cat -v "$tmp/tty")"
[ "$(grep -c 'building, step' "$tmp/tty")" -eq 1 ] || fail "the progress takes more than one line: $(cat -v "$tmp/tty")"

# A failed build: its errors show, nothing starts, the run fails.
rm "$tmp/tree/build/bin/TarnwickDT"
if STUB_BUILD_ERROR="'frmMain' was not declared" "$tmp/tree/run" >"$tmp/out" 2>"$tmp/err"; then
  fail "a failed build ran on"
fi
expect "run: building Tarnwick in $tmp/tree/build (the first build takes several minutes)" "$tmp/err" "failed build"
expect "run: the build failed:" "$tmp/err" "failed build"
expect "file7.cpp:12:3: error: 'frmMain' was not declared" "$tmp/err" "failed build"
expect "its whole output is in" "$tmp/err" "failed build"
grep -q "starting TarnwickDT" "$tmp/err" && fail "a failed build started the program"
log=$(sed -n 's/^run: its whole output is in //p' "$tmp/err")
[ -f "$log" ] && grep -q "\[7/20\]" "$log" || fail "the kept output lacks the build's lines"
rm -f "$log"

[ "$failures" -eq 0 ] && echo "run script: all checks passed"
exit "$failures"
