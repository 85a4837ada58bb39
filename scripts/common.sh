# Shared by the scripts: where the builds go and how they are configured.
# GCC 12 destroys by-value coroutine arguments twice when they are
# temporaries (fixed in GCC 13), so the app is built with clang.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CXX=${CXX:-clang++-14}
JOBS=${JOBS:-$(nproc)}

configure() { # configure BUILD_DIR [cmake args…]
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="$CXX" "$@" >/dev/null
  fi
}
