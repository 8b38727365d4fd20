#!/usr/bin/env bash
# Starts the sandbox shop service on 127.0.0.1:8000, then the program; stops the service when the
# program ends. Argument: the build folder (default build/dev); further arguments go to the program.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/dev}; shift || true
runtime=$build/runtime
seed=$repo/sandbox/seed/demo.json
if [ ! -x "$runtime/kelbrook_sandbox" ] || [ ! -x "$runtime/kelbrook_rental" ]; then
  echo "The sandbox service and the program are not built yet (looked in $runtime)." >&2
  exit 1
fi

port_open() { (exec 3<>/dev/tcp/127.0.0.1/8000) 2>/dev/null; }

if port_open; then
  echo "Something already listens on 127.0.0.1:8000; stop it first (the program talks to that port)." >&2
  exit 1
fi

"$runtime/kelbrook_sandbox" --port 8000 &
sandbox=$!
trap 'kill $sandbox 2>/dev/null || true; wait $sandbox 2>/dev/null || true' EXIT

# Wait (at most 10 s) until the service answers.
for _ in $(seq 1 100); do
  port_open && break
  if ! kill -0 $sandbox 2>/dev/null; then
    echo "The sandbox service did not start." >&2
    exit 1
  fi
  sleep 0.1
done

echo "Sandbox shop service on http://127.0.0.1:8000/api/v1"
if [ -f "$seed" ]; then
  echo "Demo accounts (their passwords are set in $seed, field \"password\"):"
  grep -o '"identifier": *"[^"]*"' "$seed" | sed 's/.*: *"\(.*\)"/  \1/'
fi

"$runtime/kelbrook_rental" "$@"
