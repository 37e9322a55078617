#!/usr/bin/env bash
# Start-up of the desktop program under Xvfb: the time from launch to the first page load
# (load finished in WebKit), and the resident memory (VmRSS) of the program and of each of its
# WebKit helper processes once the page is up; first on a new data folder (whose first opening
# creates the database and loads the geographic reference once), then on the folder of the
# first run (an existing database, the usual start). Prints its figures; never fails.
#   QUILLMERE_EXE  the program (default: build/quillmere)
#   ROUNDS         number of starts of each kind (default: 3)
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"

if [ "${1:-}" = "--inside" ]; then
  descendants() {  # every process below $1, depth first
    local p
    for p in $(ps -o pid= --ppid "$1" 2>/dev/null); do
      echo "$p"
      descendants "$p"
    done
  }
  rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
  start_ns=$(date +%s%N)
  "$QUILLMERE_EXE" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 1200); do
    [ -e "$QM_SMOKE_READY_FILE" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.025
  done
  if [ ! -e "$QM_SMOKE_READY_FILE" ]; then
    echo "  the page did not load"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    exit 0
  fi
  ready_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
  sleep 1  # let the first frame settle before reading memory
  total=$(rss_kb "$pid")
  line="quillmere $(( total / 1024 )) MiB"
  for p in $(descendants "$pid"); do
    name=$(cat "/proc/$p/comm" 2>/dev/null) || continue
    kb=$(rss_kb "$p")
    [ "$name" = "bwrap" ] && continue
    total=$(( total + kb ))
    line="$line, $name $(( kb / 1024 )) MiB"
  done
  if [ -s "$QM_SMOKE_RESULT_FILE" ]; then
    echo "  current_date through the quillmere:// scheme, from the page: $(cat "$QM_SMOKE_RESULT_FILE")"
  else
    echo "  first page load after ${ready_ms} ms; VmRSS: $line; together $(( total / 1024 )) MiB"
    echo "$ready_ms" >>"$BENCH_TMP/ready-ms-$QM_BENCH_KIND"
  fi
  kill -TERM "$pid"; sleep 0.2; kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exit 0
fi

exe="${QUILLMERE_EXE:-$root/build/quillmere}"
rounds="${ROUNDS:-3}"
if [ ! -x "$exe" ]; then echo "window start-up: no program at $exe"; exit 0; fi
command -v xvfb-run >/dev/null || { echo "window start-up: xvfb-run is not installed"; exit 0; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# A desktop session has a D-Bus session bus; without one GIO starts a bus of its own at each
# start, which is not what a user waits for.
session=()
command -v dbus-run-session >/dev/null && session=(dbus-run-session --)
echo "window start-up ($rounds starts on a new data folder, $rounds on an existing database, with a session bus):"
# The starts, then one more whose page measures command round trips once loaded.
for i in $(seq 1 $((2 * rounds + 1))); do
  run="$tmp/run$i"
  script=""
  kind=new
  data="$run/data"
  if [ "$i" -gt "$rounds" ]; then kind=existing; data="$tmp/run1/data"; fi
  [ "$i" -gt $((2 * rounds)) ] && script="$here/scheme_roundtrip.js"
  mkdir -p "$run/data" "$run/xdg/data" "$run/xdg/cache" "$run/xdg/config" "$run/xdg/runtime"
  chmod 700 "$run/xdg/runtime"
  QUILLMERE_EXE="$exe" BENCH_TMP="$tmp" QM_BENCH_KIND="$kind" QUILLMERE_DATA_DIR="$data" QM_SMOKE_READY_FILE="$run/ready" \
  QM_SMOKE_SCRIPT="$script" QM_SMOKE_RESULT_FILE="$run/roundtrip.json" \
  XDG_DATA_HOME="$run/xdg/data" XDG_CACHE_HOME="$run/xdg/cache" XDG_CONFIG_HOME="$run/xdg/config" \
  XDG_RUNTIME_DIR="$run/xdg/runtime" NO_AT_BRIDGE=1 GTK_A11Y=none \
    xvfb-run -a -s "-screen 0 1440x900x24" "${session[@]}" bash "$here/window_startup.sh" --inside 2>/dev/null
done
for kind in new existing; do
  if [ -s "$tmp/ready-ms-$kind" ]; then
    median=$(sort -n "$tmp/ready-ms-$kind" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    echo "median time to first page load, $kind database: ${median} ms"
  fi
done
exit 0
