# The start and the end of the desktop program under test, shared by the window tests (sourced).

# Waits for the page of program $1 to load: 0 once loaded, 1 when the program ended first, 2 when
# 180 s went by (a bound on a hang only: a loaded machine may take long to start the web view).
wait_ready() {
  for _ in $(seq 1 1800); do
    [ -e "$QM_SMOKE_READY_FILE" ] && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  [ -e "$QM_SMOKE_READY_FILE" ] && return 0
  return 2
}

# Asks program $1 to close (SIGTERM: the close request, which the page answers) and waits for it
# to end, asking again every 10 s, for 60 s at most.
stop_program() {
  kill -TERM "$1" 2>/dev/null || true
  for i in $(seq 1 600); do
    kill -0 "$1" 2>/dev/null || break
    [ $((i % 100)) -eq 0 ] && kill -TERM "$1" 2>/dev/null
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Runs a command on a virtual screen of its own (xvfb-run -a), each start on the next display
# number from QM_SMOKE_DISPLAY (99 when unset), so that no start meets a server of the one before
# still closing. The command starts once the screen answers a client (a screenshot): xvfb-run
# reports the server started before it serves its first client, and on a loaded machine a program
# started at once now and then "cannot open the display". The wait is bounded (60 s) only to
# bound a hang: a screen that never answers leaves the command to fail with its own messages.
next_display=${QM_SMOKE_DISPLAY:-99}
on_screen() {
  local n=$next_display
  next_display=$((next_display + 1))
  xvfb-run -a -n "$n" -e "${SMOKE_TMP:-/tmp}/xvfb-server.log" -s "-screen 0 1440x900x24" \
    bash -c 'for _ in $(seq 1 600); do
               import -window root "${SMOKE_TMP:-/tmp}/screen-answers.png" 2>/dev/null && break
               sleep 0.1
             done
             exec "$@"' on_screen "$@"
}
