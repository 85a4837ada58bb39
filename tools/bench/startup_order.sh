#!/usr/bin/env bash
# Writes src/app/startup.order: the app's functions that run from `main` to
# the first frame (a sign-in launch, a signed-in home launch and the same
# offline, as callgrind sees them), then the rest of the code of the QML
# units they load, then what runs in the moments after the frame, and the
# units' compiled data. The link lays these out together (lld's
# --symbol-ordering-file), so the start touches a few hundred KiB of the
# program instead of pages all over its 3.5 MiB of code. A stale list only
# costs memory, never correctness: regenerate it after large changes.
#   tools/bench/startup_order.sh [BUILD_DIR]       (needs valgrind)
set -euo pipefail
source "$(dirname "$0")/devserver.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
PORT=${PORT:-18793}
command -v valgrind >/dev/null || { echo "startup_order: needs valgrind" >&2; exit 1; }
cmake --build "$BUILD" --target vantelo devserver vantelo_signin >/dev/null

bench_workdir
mkdir -m 700 "$WORK/xdg" "$WORK/signed-in" "$WORK/signed-out"
export XDG_RUNTIME_DIR="$WORK/xdg" QT_QPA_PLATFORM=offscreen LANG=C.UTF-8
unset DBUS_SESSION_BUS_ADDRESS
bench_devserver "$BUILD" "$PORT" "$WORK"
VANTELO_DATA_DIR="$WORK/signed-in" "$BUILD/tools/bench/vantelo_signin" 13800138000 <<<"demo1234" >/dev/null 2>&1 ||
  { echo "startup_order: sign-in failed" >&2; exit 1; }

# valgrind 3.19 cannot read clang 14's debug information; the symbols stay.
objcopy --strip-debug "$BUILD/src/vantelo" "$WORK/vantelo"
profile() { # profile NAME DATA_DIR
  # Five seconds after the frame: the first answers arrive and fill the list.
  VANTELO_SELF_TEST_SETTLE_MS=5000 VANTELO_DATA_DIR="$2" valgrind --tool=callgrind --demangle=no --compress-strings=no --compress-pos=no \
    --dump-before='*settleAndReport*' --callgrind-out-file="$WORK/cg.$1" "$WORK/vantelo" --self-test >/dev/null 2>&1 || true
}
profile home "$WORK/signed-in"
profile login "$WORK/signed-out"
kill "$DEV_PID" && wait "$DEV_PID" 2>/dev/null || true
DEV_PID=
profile offline "$WORK/signed-in"

python3 - "$WORK/vantelo" "$ROOT/src/app/startup.order" "$WORK"/cg.* <<'PY'
import re, subprocess, sys
program, out, profiles = sys.argv[1], sys.argv[2], sys.argv[3:]

symbols = subprocess.run(["nm", "--defined-only", program], capture_output=True, text=True, check=True).stdout.split("\n")
by_address = {}
defined = set()
for line in symbols:
    fields = line.split()
    if len(fields) == 3:
        defined.add(fields[2])
        if fields[1] in "tTwW":
            by_address.setdefault(int(fields[0], 16), fields[2])

def functions(paths):
    names = []
    for path in paths:
        obj = None
        for line in open(path, errors="replace"):
            if line.startswith("ob="):
                obj = line[3:].strip()
            elif line.startswith("fn=") and obj == program:
                name = line[3:].strip()
                if name.startswith("0x"):
                    name = by_address.get(int(name, 16))  # none: a PLT entry
                if name:
                    names.append(name)
                    # valgrind counts a coroutine's split parts under its name.
                    names += [name + part for part in (".resume", ".destroy", ".cleanup") if name + part in defined]
    return names

# Part 1 of each profile ends at the first frame; the rest (the moments after
# it) follows, so that what a faster start reaches before its frame, and the
# profiles did not, still lands next to it.
before = functions(sorted(p for p in profiles if p.endswith(".1")))
after = functions(sorted(p for p in profiles if not p.endswith(".1")))
units = []
for name in before + after:
    m = re.match(r"_ZN21QmlCacheGeneratedCode(\d+)(_0x5f_\w+?_qml)", name)
    if m and m.group(2) not in units:
        units.append(m.group(2))
prefixes = tuple("_ZN21QmlCacheGeneratedCode%d%s" % (len(u), u) for u in units)
# The QML units the first screens load: the compiled code of their bindings
# that had not run yet, and their data.
unit_code = [f[2] for f in (line.split() for line in symbols) if len(f) == 3 and "$" in f[2] and any(u in f[2] for u in units)]
names, seen = [], set()
for name in before + unit_code + after:
    if name not in seen:
        seen.add(name)
        names.append(name)
data = [p + suffix for p in prefixes for suffix in ("7qmlDataE", "17aotBuiltFunctionsE")]
if len(before) < 100:
    sys.exit("startup_order: only %d functions seen before the first frame; the launches failed?" % len(before))
with open(out, "w") as f:
    f.write("\n".join(names + data) + "\n")
print("startup_order: %d functions, %d QML units, in %s" % (len(names), len(units), out))
PY
