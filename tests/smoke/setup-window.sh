#!/usr/bin/env bash
# The organization set-up in the real desktop window: starts `quillmere` under Xvfb on an empty
# data folder; setup-probe.js goes through the set-up in the page (profile, name, the country
# France with the zone and currency it proposes, save); the main frame must follow, and a
# screenshot is taken of it. Run by window.sh.
#   QUILLMERE_EXE  the program (default: build/quillmere)
#   OUT_DIR        where the screenshot goes (default: build/smoke)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# wait_ready and stop_program
. "$here/program.sh"

if [ "${1:-}" = "--inside" ]; then
  "$QUILLMERE_EXE" >"$SMOKE_TMP/stdout.log" 2>"$SMOKE_TMP/stderr.log" &
  pid=$!
  wait_ready "$pid" || true
  # The view reaches the screen a little after the page has drawn: wait for the sidebar's green.
  for _ in $(seq 1 300); do
    import -window root "$OUT_DIR/window-setup-done.png" || true
    colour="$(convert "$OUT_DIR/window-setup-done.png" -crop 1x1+100+400 -format '%[hex:p{0,0}]' info: 2>/dev/null || true)"
    [ "${colour:0:6}" = "0B2A21" ] && { echo 1 >"$SMOKE_TMP/painted"; break; }
    sleep 0.2
  done
  stop_program "$pid"
  exit 0
fi

exe="${QUILLMERE_EXE:-$root/build/quillmere}"
out="${OUT_DIR:-$root/build/smoke}"
[ -x "$exe" ] || { echo "setup window: no program at $exe" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/data" "$tmp/xdg/data" "$tmp/xdg/cache" "$tmp/xdg/config" "$tmp/xdg/runtime"
chmod 700 "$tmp/xdg/runtime"
export QUILLMERE_EXE="$exe" OUT_DIR="$out" SMOKE_TMP="$tmp" QUILLMERE_DATA_DIR="$tmp/data"
export XDG_DATA_HOME="$tmp/xdg/data" XDG_CACHE_HOME="$tmp/xdg/cache" XDG_CONFIG_HOME="$tmp/xdg/config"
export XDG_RUNTIME_DIR="$tmp/xdg/runtime"
cat "$here/page-wait.js" "$here/setup-probe.js" >"$tmp/setup-probe.js"
export QM_SMOKE_SCRIPT="$tmp/setup-probe.js" QM_SMOKE_RESULT_FILE="$tmp/result.json" QM_SMOKE_READY_FILE="$tmp/ready"
export NO_AT_BRIDGE=1 GTK_A11Y=none
session=()
command -v dbus-run-session >/dev/null && session=(dbus-run-session --)
on_screen "${session[@]}" bash "$here/setup-window.sh" --inside 2>"$tmp/xvfb.log" || { cat "$tmp/xvfb.log" >&2; exit 1; }
echo "setup window: screenshot $out/window-setup-done.png"
result="$(cat "$tmp/result.json" 2>/dev/null || echo '{}')"
echo "setup window: $result"
node -e '
const r = JSON.parse(process.argv[1]);
const want = { setupShown: true, landed: "Tableau de bord", organization: "Résidences du Plateau", stored: "FR Europe/Paris EUR" };
let fail = 0;
for (const [k, v] of Object.entries(want)) {
  if (r[k] === v) console.log(`ok   ${k}: ${v}`); else { console.log(`FAIL ${k}: got ${JSON.stringify(r[k])}, want ${JSON.stringify(v)}`); fail = 1; }
}
process.exit(fail);
' "$result" || exit 1
if [ "$(cat "$tmp/painted" 2>/dev/null)" = "1" ]; then echo "ok   main frame drawn in the window"
else echo "FAIL the main frame did not reach the window" >&2; exit 1; fi
