#!/usr/bin/env bash
# Start-up figures: milliseconds from process start to the first frame, the
# median of RUNS launches each, of
#   - the app on its login screen (no saved session),
#   - the app on its home screen, signed in, its list asked of the local
#     development service,
#   - the same with a full read cache (500 events seen, vantelo_signin --fill-cache),
#   - a bare Qt Quick Controls window, timed the same way.
#   tools/bench/startup.sh [BUILD_DIR]      (RUNS=15, PORT=18787, QT_QPA_PLATFORM=offscreen)
# Build first: cmake --build build --target vantelo devserver vantelo_bare_window vantelo_signin
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
RUNS=${RUNS:-15}
PORT=${PORT:-18787}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export LANG=C.UTF-8

WORK=$(mktemp -d)
DEV_PID=
cleanup() {
  [ -n "$DEV_PID" ] && kill "$DEV_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -m 700 "$WORK/xdg" "$WORK/dev" "$WORK/signed-out" "$WORK/signed-in" "$WORK/cached"
export XDG_RUNTIME_DIR="$WORK/xdg"

"$BUILD/devserver/devserver" --port "$PORT" --data "$WORK/dev" >"$WORK/dev.log" 2>&1 &
DEV_PID=$!
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break
  sleep 0.1
done
export VANTELO_API_BASE_URL="http://127.0.0.1:$PORT"
export VANTELO_CONTENT_BASE_URL="http://127.0.0.1:$PORT"
VANTELO_DATA_DIR="$WORK/signed-in" "$BUILD/tools/bench/vantelo_signin" 13800138000 <<<"demo1234" 2>/dev/null || { echo "startup: sign-in failed" >&2; exit 1; }
VANTELO_DATA_DIR="$WORK/cached" "$BUILD/tools/bench/vantelo_signin" 13800138000 --fill-cache 500 <<<"demo1234" 2>/dev/null || { echo "startup: sign-in failed" >&2; exit 1; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# measure LABEL DATA_DIR COMMAND...: one launch to warm the caches, then RUNS.
measure() {
  local label=$1 dir=$2; shift 2
  VANTELO_DATA_DIR=$dir "$@" >/dev/null 2>&1 || true
  local values
  values=$(for _ in $(seq "$RUNS"); do
    # The figure is printed even when the self-test counts a warning (exit 2).
    { VANTELO_DATA_DIR=$dir "$@" 2>/dev/null || true; } | sed -n 's/^first frame after \([0-9]*\) ms$/\1/p'
  done)
  printf '%-34s median %4s ms   (min %s, max %s, %s runs)\n' "$label" \
    "$(median <<<"$values")" "$(sort -n <<<"$values" | head -1)" "$(sort -n <<<"$values" | tail -1)" "$(wc -l <<<"$values")"
}
echo "platform: $QT_QPA_PLATFORM"
measure "login screen" "$WORK/signed-out" "$BUILD/src/vantelo" --self-test
measure "home screen, signed in" "$WORK/signed-in" "$BUILD/src/vantelo" --self-test
measure "home screen, 500 events cached" "$WORK/cached" "$BUILD/src/vantelo" --self-test
measure "bare Qt Quick Controls window" "$WORK/signed-out" "$BUILD/tools/bench/vantelo_bare_window"
