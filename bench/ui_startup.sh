#!/usr/bin/env bash
# Start-up benchmark of the Linux program: time from starting the process to its first drawn frame,
# and its resident memory after signing in (the demo account with one shop). Runs the program's own
# start-up through kelbrook_rental_smoke --bench (the launcher plus the sign-in driver of the smoke
# test) on a private Xvfb display, against the sandbox service on 127.0.0.1:8000.
# Usage: bench/ui_startup.sh [build folder] [runs]
set -euo pipefail
build=${1:-build/dev}
runs=${2:-5}
runtime=$build/runtime
program=$build/tests/host/launcher/kelbrook_rental_smoke
[ -x "$program" ] || { echo "Build kelbrook_rental_smoke first (cmake --build $build --target kelbrook_rental_smoke)." >&2; exit 1; }

port_open() { (exec 3<>/dev/tcp/127.0.0.1/8000) 2>/dev/null; }
if port_open; then echo "127.0.0.1:8000 is in use; stop that service first." >&2; exit 1; fi

display=
for n in $(seq 90 120); do
  if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "No free X display number." >&2; exit 1; }
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
"$runtime/kelbrook_sandbox" --port 8000 >/dev/null 2>&1 &
sandbox=$!
trap 'kill $sandbox $xvfb 2>/dev/null; wait 2>/dev/null' EXIT
for _ in $(seq 1 100); do port_open && [ -e /tmp/.X11-unix/X${display#:} ] && break; sleep 0.1; done

frames=(); rss=(); signin=()
for i in $(seq 1 "$runs"); do
  start=$(date +%s%N)
  out=$(DISPLAY=$display "$program" --bench 2>/dev/null) || { echo "run $i failed:"; echo "$out"; exit 1; }
  first=$(sed -n 's/^first_frame_realtime_ns=//p' <<<"$out")
  ms=$(( (first - start) / 1000000 ))
  kb=$(sed -n 's/^rss_after_sign_in_kb=//p' <<<"$out")
  si=$(sed -n 's/^sign_in_to_shop_frame_ms=//p' <<<"$out")
  echo "run $i: first frame after ${ms} ms; sign-in to shop frame ${si} ms; resident after sign-in ${kb} kB"
  frames+=("$ms"); rss+=("$kb"); signin+=("$si")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "median over $runs runs: first frame $(median "${frames[@]}") ms; sign-in to shop frame $(median "${signin[@]}") ms; resident after sign-in $(median "${rss[@]}") kB"
