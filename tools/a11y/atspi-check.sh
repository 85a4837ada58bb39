#!/usr/bin/env bash
# What a screen reader gets, checked by hand: starts the development service
# and the app under Xvfb on a private session bus with the accessibility bus,
# prints the AT-SPI tree of the login screen and signs the demo account in
# through AT-SPI alone (set the text, toggle the box, press 登 录). With
# "read", it then goes through the main screens as a screen reader would and
# prints what each reads and every announcement (atspi_read.py).
#   tools/a11y/atspi-check.sh [BUILD_DIR] [read]
# Needs at-spi2-core, python3-pyatspi and xdotool (scripts/setup): Qt 6.4 offers
# no editable-text interface, so the fields are focused by their action and typed into.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
if [ -z "${A11Y_CHECK_INNER:-}" ]; then
  export A11Y_CHECK_INNER=1
  exec dbus-run-session -- xvfb-run -a "$0" "$BUILD" "${2:-}"
fi

WORK=$(mktemp -d)
PORT=${A11Y_CHECK_PORT:-18789}
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT

/usr/libexec/at-spi-bus-launcher --launch-immediately &
pids+=($!)
# QR orders pay themselves after 3 s: the reading pass goes through a recharge.
"$BUILD/devserver/devserver" --port "$PORT" --data "$WORK/devserver" --auto-pay 3 >"$WORK/devserver.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break; sleep 0.1; done

export VANTELO_API_BASE_URL="http://127.0.0.1:$PORT" VANTELO_CONTENT_BASE_URL="http://127.0.0.1:$PORT"
export VANTELO_DATA_DIR="$WORK/app" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
mkdir -p "$VANTELO_DATA_DIR"
"$BUILD/src/vantelo" >"$WORK/app.log" 2>&1 &
pids+=($!)
# Debian's python: pyatspi is a Debian package.
SCRIPT=atspi_signin.py
[ "${2:-}" = read ] && SCRIPT=atspi_read.py
/usr/bin/python3 "$ROOT/tools/a11y/$SCRIPT" || { echo "--- app log"; tail -20 "$WORK/app.log"; exit 1; }
