#!/usr/bin/env bash
# The reminder agent at rest: its resident set, and how often it wakes.
# Starts the local development service, signs the demo account in
# (vantelo_signin), turns the device reminders on as the switch does (the
# setting; the agent reads the events itself a minute after it starts), then
# runs `vantelo --reminder-agent` in a D-Bus session of its own. Once it has
# settled (its first read of the events done), it counts over IDLE seconds
# the times each of its threads was woken (voluntary and involuntary context
# switches in /proc: a thread that waits in poll() and returns counts one)
# and reads its resident set. A reminder due inside the window wakes it by
# design; the figures say when the next one is.
#   tools/bench/agent_idle.sh [BUILD_DIR]     (IDLE=600, SETTLE=90, PORT=18788)
# It builds what it needs first (vantelo, devserver, vantelo_signin); NO_BUILD=1 skips that.
set -euo pipefail
source "$(dirname "$0")/devserver.sh"
if [ -z "${VANTELO_AGENT_BUS:-}" ]; then
  export VANTELO_AGENT_BUS=1
  exec dbus-run-session -- "$0" "$@"
fi
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
IDLE=${IDLE:-600}
SETTLE=${SETTLE:-90}
PORT=${PORT:-18788}
export LANG=C.UTF-8
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} # the sign-in tool is a GUI application

[ -n "${NO_BUILD:-}" ] || cmake --build "$BUILD" --target vantelo devserver vantelo_signin >/dev/null

bench_workdir
mkdir -m 700 "$WORK/xdg" "$WORK/data" "$WORK/config"
export XDG_RUNTIME_DIR="$WORK/xdg" XDG_CONFIG_HOME="$WORK/config" VANTELO_DATA_DIR="$WORK/data"

bench_devserver "$BUILD" "$PORT" "$WORK"
# The token goes to the private file: a keyring in this bare session would
# ask for a password no one can type.
DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus" "$BUILD/tools/bench/vantelo_signin" 13800138000 <<<"demo1234" >/dev/null 2>&1 || { echo "agent_idle: sign-in failed" >&2; exit 1; }
INI="$WORK/data/vantelo.ini"
USER_ID=$(python3 - "$INI" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
m = re.search(r'^user="?\{\\?"id\\?":\s*(\d+)', text, re.M)
print(m.group(1) if m else "")
PY
)
[ -n "$USER_ID" ] || { echo "agent_idle: no user id in $INI" >&2; exit 1; }
sed -i "s/^\[General\]$/[General]\ndevice_reminders=$USER_ID/" "$INI"

"$BUILD/src/vantelo" --reminder-agent >"$WORK/agent.log" 2>&1 &
AGENT_PID=$!
sleep "$SETTLE"
kill -0 "$AGENT_PID" 2>/dev/null || { echo "agent_idle: the agent ended:" >&2; cat "$WORK/agent.log" >&2; exit 1; }

# wakes: one line per thread, "tid name switches".
wakes() {
  for task in /proc/"$AGENT_PID"/task/*; do
    local v n
    v=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status")
    n=$(awk '/^nonvoluntary_ctxt_switches/ {print $2}' "$task/status")
    echo "$(basename "$task") $(tr ' ' '_' <"$task/comm") $((v + n))"
  done
}
wakes >"$WORK/before"
sleep "$IDLE"
wakes >"$WORK/after"
echo "reminder agent (demo account), ${IDLE} s idle after ${SETTLE} s of settling:"
awk '/^(VmRSS|VmHWM)/ {printf "  %s %.1f MiB\n", $1, $2 / 1024}' /proc/"$AGENT_PID"/status
join "$WORK/before" "$WORK/after" | awk '{d = $5 - $3; total += d; printf "  thread %-16s woken %d times\n", $2, d} END {printf "  all threads: %d wake-ups\n", total}'
echo "agent log:"
sed 's/^/  /' "$WORK/agent.log"
