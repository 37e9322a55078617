#!/usr/bin/env bash
# Smoke test of the real desktop program: starts `quillmere` under Xvfb on a fresh data folder,
# waits for the page to load, checks from inside the page that the private scheme and the
# command channel answer as they must (probe.js), takes a screenshot, then closes the window
# with SIGTERM, which goes through the close request: the page is told, flushes its pending form
# drafts, calls `window_destroy`, and the program must end with status 0. The probe keeps a form
# draft change pending until then; once the program is gone the test bridge, started on the same
# data folder, must find that draft stored. A second start checks that a page which ignores the
# close request keeps the window until a second close request, which closes it anyway.
#   QUILLMERE_EXE  the program (default: build/quillmere)
#   OUT_DIR        where the screenshot goes (default: build/smoke)
#   BRIDGE_EXE     the test bridge (default: quillmere-bridge beside the program)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"

# wait_ready and stop_program
. "$here/program.sh"

if [ "${1:-}" = "--inside-unanswered" ]; then
  # A page that never answers the close request: the first request must be held back (the
  # program keeps running), the second one closes the window anyway.
  "$QUILLMERE_EXE" >"$SMOKE_TMP/stdout2.log" 2>"$SMOKE_TMP/stderr2.log" &
  pid=$!
  wait_ready "$pid" || true
  kill -TERM "$pid" 2>/dev/null || true
  sleep 1
  if kill -0 "$pid" 2>/dev/null; then echo held >"$SMOKE_TMP/first-request"; else echo closed >"$SMOKE_TMP/first-request"; fi
  kill -TERM "$pid" 2>/dev/null || true
  status=0
  wait "$pid" || status=$?
  echo "$status" >"$SMOKE_TMP/exit-status2"
  exit 0
fi

if [ "${1:-}" = "--inside-frame" ]; then
  # The main frame of a data folder that has an organization: screenshot once drawn, then close.
  "$QUILLMERE_EXE" >"$SMOKE_TMP/stdout3.log" 2>"$SMOKE_TMP/stderr3.log" &
  pid=$!
  wait_ready "$pid" || true
  painted=0
  for _ in $(seq 1 300); do
    import -window root "$OUT_DIR/window-main.png"
    # The sidebar's deep green shows once the main frame is drawn.
    colour="$(convert "$OUT_DIR/window-main.png" -crop 1x1+100+400 -format '%[hex:p{0,0}]' info:)"
    if [ "${colour:0:6}" = "0B2A21" ]; then painted=1; break; fi
    sleep 0.2
  done
  echo "$painted" >"$SMOKE_TMP/painted3"
  kill -TERM "$pid" 2>/dev/null || true
  sleep 1
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || true
  exit 0
fi

if [ "${1:-}" = "--inside-date" ]; then
  # Date fields over the page (date-field.js): screenshot once drawn, then close.
  "$QUILLMERE_EXE" >"$SMOKE_TMP/stdout4.log" 2>"$SMOKE_TMP/stderr4.log" &
  pid=$!
  wait_ready "$pid" || true
  for _ in $(seq 1 300); do
    import -window root "$OUT_DIR/window-date.png"
    colours="$(convert "$OUT_DIR/window-date.png" -crop 400x200+0+0 -format '%k' info:)"
    if [ "$colours" -gt 1 ]; then break; fi
    sleep 0.2
  done
  sleep 0.5
  import -window root "$OUT_DIR/window-date.png"
  kill -TERM "$pid" 2>/dev/null || true
  sleep 1
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || true
  exit 0
fi

if [ "${1:-}" = "--inside-responsive" ]; then
  # responsive-probe.js runs heavy calls while the page asks for the date. As long as the band at
  # the window's top left is magenta (the heavy calls run), the square under it must keep
  # changing colour on the screen: each change is a date answered and drawn. Once four changes
  # were seen the signal file tells the page to stop.
  "$QUILLMERE_EXE" >"$SMOKE_TMP/stdout5.log" 2>"$SMOKE_TMP/stderr5.log" &
  pid=$!
  changes=0
  last=""
  began=$SECONDS
  ended="no answer within 300 s"
  # The bound is a time, not a number of looks: a look that fails at once (no screen yet) takes
  # no time. It bounds a hang only: the page ends its calls within 120 s of its main frame.
  while [ $((SECONDS - began)) -lt 300 ]; do
    if [ -e "$QM_SMOKE_READY_FILE" ]; then ended="answered"; break; fi
    if ! kill -0 "$pid" 2>/dev/null; then
      status=0
      wait "$pid" || status=$?
      ended="the program ended first, status $status"
      break
    fi
    import -window root "$SMOKE_TMP/shot.png" 2>/dev/null || continue
    read -r band square < <(convert "$SMOKE_TMP/shot.png" -format '%[hex:p{150,30}] %[hex:p{150,90}]\n' info: 2>/dev/null) || continue
    [ "${band:0:6}" = "FF00FF" ] || continue
    if [ -n "$last" ] && [ "$square" != "$last" ]; then changes=$((changes + 1)); fi
    last="$square"
    if [ "$changes" -ge 4 ] && [ ! -e "$SMOKE_TMP/signal.txt" ]; then
      cp "$SMOKE_TMP/shot.png" "$OUT_DIR/window-responsive.png"
      echo seen >"$SMOKE_TMP/signal.tmp" && mv "$SMOKE_TMP/signal.tmp" "$SMOKE_TMP/signal.txt"
    fi
  done
  echo "$changes" >"$SMOKE_TMP/changes5"
  echo "$ended after $((SECONDS - began)) s" >"$SMOKE_TMP/end5"
  stop_program "$pid"
  exit 0
fi

if [ "${1:-}" = "--inside" ]; then
  # Runs inside xvfb-run (and a D-Bus session): start, wait, screenshot, close.
  "$QUILLMERE_EXE" >"$SMOKE_TMP/stdout.log" 2>"$SMOKE_TMP/stderr.log" &
  pid=$!
  ready=0
  wait_ready "$pid" || ready=$?
  if [ "$ready" = 1 ]; then
    echo "window smoke: the program ended before the page loaded" >&2
    cat "$SMOKE_TMP/stderr.log" >&2
    wait "$pid" || true
    exit 1
  fi
  if [ "$ready" = 2 ]; then
    echo "window smoke: the page did not load within 180 s" >&2
    kill -KILL "$pid" 2>/dev/null || true
    cat "$SMOKE_TMP/stderr.log" >&2
    exit 1
  fi
  # The page has loaded; wait for its first frame to reach the screen (the view is blank until
  # then), keeping the last screenshot either way. With no window manager the window sits at 0,0.
  painted=0
  for _ in $(seq 1 300); do
    import -window root "$OUT_DIR/window.png"
    colours="$(convert "$OUT_DIR/window.png" -crop 1000x600+0+0 -format '%k' info:)"
    if [ "$colours" -gt 1 ]; then painted=1; break; fi
    sleep 0.2
  done
  echo "$painted" >"$SMOKE_TMP/painted"
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  echo "$status" >"$SMOKE_TMP/exit-status"
  exit 0
fi

exe="${QUILLMERE_EXE:-$root/build/quillmere}"
bridge="${BRIDGE_EXE:-$(dirname "$exe")/quillmere-bridge}"
out="${OUT_DIR:-$root/build/smoke}"
[ -x "$exe" ] || { echo "window smoke: no program at $exe" >&2; exit 1; }
[ -x "$bridge" ] || { echo "window smoke: no test bridge at $bridge" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/data" "$tmp/xdg/data" "$tmp/xdg/cache" "$tmp/xdg/config" "$tmp/xdg/runtime"
chmod 700 "$tmp/xdg/runtime"

export QUILLMERE_EXE="$exe" OUT_DIR="$out" SMOKE_TMP="$tmp"
export QUILLMERE_DATA_DIR="$tmp/data"
export XDG_DATA_HOME="$tmp/xdg/data" XDG_CACHE_HOME="$tmp/xdg/cache" XDG_CONFIG_HOME="$tmp/xdg/config"
export XDG_RUNTIME_DIR="$tmp/xdg/runtime"
export QM_SMOKE_SCRIPT="$here/probe.js" QM_SMOKE_RESULT_FILE="$tmp/result.json"
export QM_SMOKE_READY_FILE="$tmp/ready" QM_SMOKE_CLOSE_FILE="$tmp/closed"
export NO_AT_BRIDGE=1 GTK_A11Y=none
rm -f "$out/window.png"

session=()
command -v dbus-run-session >/dev/null && session=(dbus-run-session --)
on_screen "${session[@]}" bash "$here/window.sh" --inside 2>"$tmp/xvfb.log" || {
  cat "$tmp/xvfb.log" >&2
  exit 1
}

status="$(cat "$tmp/exit-status" 2>/dev/null || echo missing)"
echo "window smoke: screenshot $out/window.png"
fail=0
if [ "$status" != "0" ]; then
  echo "FAIL program exit status after close: $status" >&2
  cat "$tmp/stderr.log" >&2 || true
  fail=1
else
  echo "ok   program exit status after close: 0"
fi
[ -s "$out/window.png" ] && echo "ok   screenshot taken" || { echo "FAIL no screenshot" >&2; fail=1; }
if [ "$(cat "$tmp/painted" 2>/dev/null)" = "1" ]; then echo "ok   page drawn in the window"
else echo "FAIL the window stayed blank" >&2; fail=1; fi
node "$here/check.mjs" "$tmp/result.json" "$tmp/closed" "$bridge" "$tmp/data" || fail=1

# Second start: the page ignores the close request.
rm -f "$tmp/ready" "$tmp/closed"
mkdir -p "$tmp/data2"
QUILLMERE_DATA_DIR="$tmp/data2" QM_SMOKE_SCRIPT="$here/ignore-close.js" \
  on_screen "${session[@]}" bash "$here/window.sh" --inside-unanswered 2>>"$tmp/xvfb.log" || fail=1
check() {  # name, got, want
  if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1: got '$2', want '$3'" >&2; fail=1; fi
}
check "unanswered close request holds the window" "$(cat "$tmp/first-request" 2>/dev/null)" held
check "a second close request closes it" "$(cat "$tmp/closed" 2>/dev/null)" second_request
check "program exit status after the second request" "$(cat "$tmp/exit-status2" 2>/dev/null)" 0

# Third start: a data folder with an organization shows the main frame (sidebar, brand in the
# display font).
rm -f "$tmp/ready"
mkdir -p "$tmp/data3"
node "$here/seed-organization.mjs" "$bridge" "$tmp/data3" || fail=1
QUILLMERE_DATA_DIR="$tmp/data3" on_screen env -u QM_SMOKE_SCRIPT -u QM_SMOKE_RESULT_FILE \
  "${session[@]}" bash "$here/window.sh" --inside-frame 2>>"$tmp/xvfb.log" || fail=1
check "main frame drawn in the window ($out/window-main.png)" "$(cat "$tmp/painted3" 2>/dev/null)" 1

# Fourth start: an empty date field shows its placeholder alone, never the date mask of the web
# view beneath it (WebKit paints the mask's fields in a colour of their own).
rm -f "$tmp/ready" "$tmp/date.json"
mkdir -p "$tmp/data4"
QUILLMERE_DATA_DIR="$tmp/data4" QM_SMOKE_SCRIPT="$here/date-field.js" QM_SMOKE_RESULT_FILE="$tmp/date.json" \
  on_screen "${session[@]}" bash "$here/window.sh" --inside-date 2>>"$tmp/xvfb.log" || fail=1
node "$here/check-date.mjs" "$tmp/date.json" "$out/window-date.png" || fail=1

# Fifth start: a long command with a large request and a command with a large answer, while the
# page asks for the date: the dates keep coming back and the window keeps drawing them.
rm -f "$tmp/ready" "$tmp/responsive.json" "$tmp/signal.txt"
mkdir -p "$tmp/data5"
node "$here/seed-organization.mjs" "$bridge" "$tmp/data5" || fail=1
{
  printf 'const SIGNAL_PATH = "%s";\nconst BIG_PATH = "%s";\n' "$tmp/signal.txt" "$tmp/big.txt"
  cat "$here/page-wait.js" "$here/responsive-probe.js"
} >"$tmp/responsive-probe.js"
QUILLMERE_DATA_DIR="$tmp/data5" QM_SMOKE_SCRIPT="$tmp/responsive-probe.js" QM_SMOKE_RESULT_FILE="$tmp/responsive.json" \
  on_screen "${session[@]}" bash "$here/window.sh" --inside-responsive 2>>"$tmp/xvfb.log" || fail=1
if ! node "$here/check-responsive.mjs" "$tmp/responsive.json" "$(cat "$tmp/changes5" 2>/dev/null || echo 0)"; then
  fail=1
  echo "  heavy calls beside the date: $(cat "$tmp/end5" 2>/dev/null || echo 'the start did not get under way')"
  tail -n 20 "$tmp/stderr5.log" 2>/dev/null | sed 's/^/  program: /'
  tail -n 20 "$tmp/xvfb-server.log" 2>/dev/null | sed 's/^/  screen: /'
fi
rm -f "$tmp/big.txt"

# The organization set-up in the window, start to main frame.
QM_SMOKE_DISPLAY=$next_display bash "$here/setup-window.sh" || fail=1
exit "$fail"
