#!/usr/bin/env bash
# The run script's talk: it says what it is doing, shows the build's progress (one line
# that updates on a terminal, a line a tenth elsewhere), shows a failed build's errors and
# starts no program then; without a display it says so and how to start it, before anything
# is installed or built. Runs a copy of the script beside stand-ins for the package check, the
# build and the program.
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
printf '#!/usr/bin/env bash\ntouch "$(dirname "$0")/../installed"\n' >"$tmp/tree/scripts/install-deps"
cat >"$tmp/tree/scripts/build" <<'EOF'
#!/usr/bin/env bash
touch "$(dirname "$0")/../built"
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

# Without a display the program cannot start: the run says so and names xvfb-run before it
# installs or builds anything (a first build takes many minutes). An X display whose server is
# not there is none; Qt's platform, where it is set, decides which display is needed.
free_x=""
for n in $(seq 990 999); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && ! grep -qE "@/tmp/\.X11-unix/X$n\$" /proc/net/unix 2>/dev/null; then free_x=:$n; break; fi
done
while IFS='|' read -r what settings; do
  rm -f "$tmp/tree/installed" "$tmp/tree/built"
  # shellcheck disable=SC2086
  if env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $settings "$tmp/tree/run" >"$tmp/out" 2>"$tmp/err"; then
    fail "$what: the run went on"
  fi
  expect "run: there is no display to show TarnwickDT on" "$tmp/err" "$what"
  expect "start it as: xvfb-run ./run" "$tmp/err" "$what"
  [ ! -e "$tmp/tree/installed" ] && [ ! -e "$tmp/tree/built" ] || fail "$what: packages were checked or the build ran"
  if grep -q "started" "$tmp/out"; then fail "$what: the program was started"; fi
done <<CASES
no display named|
an X display with no server|DISPLAY=$free_x
Qt's X platform with no X display|QT_QPA_PLATFORM=xcb
Qt's Wayland platform on an X display with no server|QT_QPA_PLATFORM=wayland DISPLAY=$free_x
CASES
# A display that is there: a Wayland compositor's socket (a stand-in's), or a platform that
# needs none.
if command -v python3 >/dev/null; then
  mkdir -p "$tmp/xdg"
  python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$tmp/xdg/wayland-7"
  env -u DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$tmp/xdg" WAYLAND_DISPLAY=wayland-7 "$tmp/tree/run" --wayland \
    >"$tmp/out" 2>"$tmp/err" || fail "a Wayland display was refused: $(cat "$tmp/err")"
  expect "TarnwickDT started with --wayland" "$tmp/out" "a Wayland display"
fi
export QT_QPA_PLATFORM=offscreen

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
