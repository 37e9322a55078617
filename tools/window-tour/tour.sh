#!/usr/bin/env bash
# A look at every screen in the real desktop window: seeds a data folder through the test bridge,
# starts `quillmere` under Xvfb (dark through the GTK theme), opens each sidebar entry in turn
# and takes a screenshot of each into OUT_DIR as window-<lang>-<theme>-<n>.png.
#   tools/window-tour/tour.sh <fr|en> <light|dark> [OUT_DIR]
#   TOUR_PASSWORD=<password>  the database is encrypted with it: the tour starts on the unlock screen
#   TOUR_ONLY=deposits        only the steps of that block of tour.js (deposits, protection, import)
#   TOUR_UNCLEAN=1            the record of the last check is removed, as a crash leaves the folder:
#                             the unlock (or the start) checks the file behind the checking screen
# A developer's tool for looking at the screens; the tests do not call it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
lang="${1:-fr}"; theme="${2:-light}"; out="${3:-$root/build/tour}"

if [ "${4:-}" = "--inside" ]; then
  "$QUILLMERE_EXE" >"$TOUR_TMP/stdout.log" 2>"$TOUR_TMP/stderr.log" &
  pid=$!
  n=0
  while :; do
    f="$TOUR_TMP/marks/step-$(printf %02d "$n").txt"
    # A step may wait for the core a while (a key derivation, a large import).
    for _ in $(seq 1 1800); do
      [ -e "$f" ] || [ -e "$QM_SMOKE_READY_FILE" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    [ -e "$f" ] || break
    import -window root "$OUT_DIR/window-$lang-$theme-$(printf %02d "$n").png"
    n=$((n + 1))
  done
  for _ in $(seq 1 100); do [ -e "$QM_SMOKE_READY_FILE" ] && break; sleep 0.1; done
  kill -TERM "$pid" 2>/dev/null || true; sleep 1; kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || true
  exit 0
fi

exe="${QUILLMERE_EXE:-$root/build/quillmere}"
bridge="${BRIDGE_EXE:-$root/build/quillmere-bridge}"
mkdir -p "$out"; out="$(cd "$out" && pwd)"
tmp="$(mktemp -d)"; trap '[ -n "${TOUR_KEEP:-}" ] || rm -rf "$tmp"' EXIT
mkdir -p "$tmp/data" "$tmp/marks" "$tmp/xdg/data" "$tmp/xdg/cache" "$tmp/xdg/config" "$tmp/xdg/runtime"
chmod 700 "$tmp/xdg/runtime"
node "$here/seed.mjs" "$bridge" "$tmp/data" "$lang" ${TOUR_PASSWORD:+"$TOUR_PASSWORD"}
[ -z "${TOUR_UNCLEAN:-}" ] || rm -f "$tmp/data/quillmere.db.checked"
{ echo "const MARKS = '$tmp/marks'; const PASSWORD = $(node -e 'console.log(JSON.stringify(process.argv[1] ?? ""))' "${TOUR_PASSWORD:-}"); const ONLY = $(node -e 'console.log(JSON.stringify(process.argv[1] ?? ""))' "${TOUR_ONLY:-}");"; cat "$root/tests/smoke/page-wait.js" "$here/tour.js"; } >"$tmp/tour.js"
rm -f "$out"/window-"$lang"-"$theme"-*.png
export QUILLMERE_EXE="$exe" OUT_DIR="$out" TOUR_TMP="$tmp" QUILLMERE_DATA_DIR="$tmp/data"
export XDG_DATA_HOME="$tmp/xdg/data" XDG_CACHE_HOME="$tmp/xdg/cache" XDG_CONFIG_HOME="$tmp/xdg/config"
export XDG_RUNTIME_DIR="$tmp/xdg/runtime" NO_AT_BRIDGE=1 GTK_A11Y=none
export QM_SMOKE_SCRIPT="$tmp/tour.js" QM_SMOKE_RESULT_FILE="$tmp/result.json" QM_SMOKE_READY_FILE="$tmp/ready"
[ "$theme" = dark ] && export GTK_THEME=Adwaita:dark
session=(); command -v dbus-run-session >/dev/null && session=(dbus-run-session --)
xvfb-run -a -s "-screen 0 1440x900x24" "${session[@]}" bash "$here/tour.sh" "$lang" "$theme" "$out" --inside
echo "tour: $(cat "$tmp/result.json" 2>/dev/null || echo 'no result')"
ls "$out"/window-"$lang"-"$theme"-*.png 2>/dev/null | wc -l | xargs echo "tour: screenshots"
