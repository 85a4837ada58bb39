#!/bin/sh
# Runs a fuzz target once on every file of the given folders (the seeds of its
# corpus and the inputs that once broke a reader) and fails on the first
# crash, sanitizer report or broken invariant.
set -eu
target=$1
shift
# A target without reproducers yet has no folder for them.
dirs=""
for d in "$@"; do
  [ -d "$d" ] && dirs="$dirs $d"
done
set -- $dirs
count=$(find "$@" -type f | wc -l)
if [ "$count" -eq 0 ]; then
  echo "replay: no inputs in $*" >&2
  exit 1
fi
find "$@" -type f -print0 | sort -z | xargs -0 "$target" -rss_limit_mb=4096
echo "replay: $count inputs of $(basename "$target") passed"
