# Sourced by the bench scripts: a run's private directory and the local
# development service.
# bench_workdir makes WORK (mktemp -d) and, at the script's exit, stops
# DEV_PID and AGENT_PID when set and removes WORK.
bench_workdir() {
  WORK=$(mktemp -d)
  DEV_PID=
  AGENT_PID=
  trap bench_cleanup EXIT
}
bench_cleanup() {
  [ -n "$AGENT_PID" ] && kill "$AGENT_PID" 2>/dev/null || true
  [ -n "$DEV_PID" ] && kill "$DEV_PID" 2>/dev/null || true
  rm -rf "$WORK"
}

# bench_devserver BUILD_DIR PORT WORK starts it (data in WORK/dev, log in
# WORK/dev.log), waits up to five seconds for its port and points the app at
# it. DEV_PID is its process, for the script's own clean-up.
bench_devserver() {
  local build=$1 port=$2 work=$3
  mkdir -p -m 700 "$work/dev"
  "$build/devserver/devserver" --port "$port" --data "$work/dev" >"$work/dev.log" 2>&1 &
  DEV_PID=$!
  for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
  export VANTELO_API_BASE_URL="http://127.0.0.1:$port"
  export VANTELO_CONTENT_BASE_URL="http://127.0.0.1:$port"
}
