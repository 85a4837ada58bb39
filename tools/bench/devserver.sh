# Sourced by the bench scripts: the local development service for a run.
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
