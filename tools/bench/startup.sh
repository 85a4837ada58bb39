#!/usr/bin/env bash
# Start-up figures, side by side:
#   - the app on its login screen (no saved session),
#   - the app on its home screen, signed in, its list asked of the local
#     development service,
#   - the same with a full read cache (500 events seen, vantelo_signin --fill-cache),
#   - the same with the token in a Secret Service (gnome-keyring in a D-Bus
#     session of the script's own, as on a desktop; the other launches see
#     no secret store and keep the token in their private file),
#   - a bare Qt Quick Controls window (Qt alone), timed the same way.
# Each round launches all four once, in turn, so that drift on a shared
# machine hits them alike; after one warm-up round, RUNS rounds. For each:
# the median (min, max) of the milliseconds from `main` to the first frame,
# of the whole process's wall time (loader and exit included; the self-test
# and the bare window wait 200 ms after the frame for late warnings), and of
# the peak resident set at the first frame, with the ratios to the bare window.
#   tools/bench/startup.sh [BUILD_DIR]      (RUNS=15, PORT=18787, QT_QPA_PLATFORM=offscreen)
# It builds what it needs first (cmake --build BUILD_DIR --target vantelo devserver
# vantelo_bare_window vantelo_signin); NO_BUILD=1 skips that.
set -euo pipefail
source "$(dirname "$0")/devserver.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
if [ -z "${VANTELO_KEYRING_SESSION:-}" ] && command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
  exec "$ROOT/tests/support/with-keyring.sh" "$0" "$BUILD"
fi
KEYRING_BUS=${DBUS_SESSION_BUS_ADDRESS:-}
RUNS=${RUNS:-15}
PORT=${PORT:-18787}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export LANG=C.UTF-8

[ -n "${NO_BUILD:-}" ] || cmake --build "$BUILD" --target vantelo devserver vantelo_bare_window vantelo_signin >/dev/null

bench_workdir
mkdir -m 700 "$WORK/xdg" "$WORK/signed-out" "$WORK/signed-in" "$WORK/cached" "$WORK/keyring" "$WORK/out"
export XDG_RUNTIME_DIR="$WORK/xdg"

bench_devserver "$BUILD" "$PORT" "$WORK"
signin() {
  env ${2:+DBUS_SESSION_BUS_ADDRESS=$2} VANTELO_DATA_DIR="$1" "$BUILD/tools/bench/vantelo_signin" 13800138000 "${@:3}" <<<"demo1234" 2>/dev/null ||
    { echo "startup: sign-in failed" >&2; exit 1; }
}
unset DBUS_SESSION_BUS_ADDRESS # no secret store, unless a launch is given one
signin "$WORK/signed-in" ""
signin "$WORK/cached" "" --fill-cache 500

LABELS=(login home cached bare)
declare -A TITLE=([login]="login screen" [home]="home screen, signed in" [cached]="home screen, 500 events cached"
                  [keyring]="home screen, token in Secret Service" [bare]="bare Qt Quick Controls window")
declare -A DIR=([login]="$WORK/signed-out" [home]="$WORK/signed-in" [cached]="$WORK/cached" [keyring]="$WORK/keyring" [bare]="$WORK/signed-out")
if [ -n "$KEYRING_BUS" ]; then
  signin "$WORK/keyring" "$KEYRING_BUS"
  LABELS=(login home cached keyring bare)
fi
command_of() {
  if [ "$1" = bare ]; then echo "$BUILD/tools/bench/vantelo_bare_window"; else echo "$BUILD/src/vantelo --self-test"; fi
}

# launch LABEL: one launch; appends "frame_ms wall_ms rss_kib" to $WORK/out/LABEL.
launch() {
  local label=$1 out start end
  start=$(date +%s%N)
  # The figures are printed even when the self-test counts a warning (exit 2).
  local bus=
  [ "$label" = keyring ] && bus=$KEYRING_BUS
  out=$(env ${bus:+DBUS_SESSION_BUS_ADDRESS=$bus} VANTELO_DATA_DIR=${DIR[$label]} $(command_of "$label") 2>/dev/null || true)
  end=$(date +%s%N)
  local frame rss
  frame=$(sed -n 's/^first frame after \([0-9]*\) ms$/\1/p' <<<"$out")
  rss=$(sed -n 's/^peak RSS \([0-9]*\) KiB$/\1/p' <<<"$out")
  [ -n "$frame" ] && echo "$frame $(((end - start) / 1000000)) $rss" >>"$WORK/out/$label"
}

for label in "${LABELS[@]}"; do launch "$label"; : >"$WORK/out/$label"; done # warm-up round
for _ in $(seq "$RUNS"); do
  for label in "${LABELS[@]}"; do launch "$label"; done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_of() { awk -v c="$2" '{ print $c }' "$WORK/out/$1"; }
declare -A MED
for label in "${LABELS[@]}"; do
  for c in 1 2 3; do MED[$label.$c]=$(column_of "$label" "$c" | median); done
done
echo "platform: $QT_QPA_PLATFORM, $RUNS alternating rounds, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-38s %24s %24s %20s\n' "" "first frame from main" "process wall time" "peak RSS at frame"
for label in "${LABELS[@]}"; do
  line=$(printf '%-38s' "${TITLE[$label]}")
  for c in 1 2 3; do
    unit=ms; [ "$c" = 3 ] && unit=MiB
    values=$(column_of "$label" "$c" | sort -n)
    med=${MED[$label.$c]} lo=$(head -1 <<<"$values") hi=$(tail -1 <<<"$values")
    ratio=$(awk -v a="$med" -v b="${MED[bare.$c]}" 'BEGIN { printf "%.2f", a / b }')
    if [ "$c" = 3 ]; then
      cell=$(awk -v m="$med" -v r="$ratio" 'BEGIN { printf "%.1f MiB %s×", m / 1024, r }')
    else
      cell=$(printf '%s ms %s× (%s–%s)' "$med" "$ratio" "$lo" "$hi")
    fi
    line+=$(printf ' %24s' "$cell")
  done
  echo "$line"
done
