#!/usr/bin/env bash
# Starts the sandbox shop service on 127.0.0.1:8000, then the program; stops the service when the
# program ends. Argument: the build folder.
set -euo pipefail
build=${1:-build/dev}; shift || true
runtime=$build/runtime
if [ ! -x "$runtime/kelbrook_sandbox" ] || [ ! -x "$runtime/kelbrook_rental" ]; then
  echo "The sandbox service and the program are not built yet (looked in $runtime)." >&2
  exit 1
fi
"$runtime/kelbrook_sandbox" --port 8000 &
sandbox=$!
trap 'kill $sandbox 2>/dev/null || true' EXIT
"$runtime/kelbrook_rental" "$@"
