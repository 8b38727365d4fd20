#!/usr/bin/env bash
# The launcher's smoke test: the sandbox service on 127.0.0.1:8000 (the program's built-in address),
# the program with its sign-in driver on a virtual X display. Exit 77 (skipped) when the port is
# taken or there is no Xvfb.
# Arguments: <runtime folder> <smoke program>
set -uo pipefail
runtime=$1
program=$2

port_open() { (exec 3<>/dev/tcp/127.0.0.1/8000) 2>/dev/null; }

if ! command -v xvfb-run >/dev/null; then echo "SKIP: xvfb-run is not installed"; exit 77; fi
if port_open; then echo "SKIP: 127.0.0.1:8000 is in use"; exit 77; fi

"$runtime/kelbrook_sandbox" --port 8000 >/dev/null 2>&1 &
sandbox=$!
trap 'kill $sandbox 2>/dev/null; wait $sandbox 2>/dev/null' EXIT
for _ in $(seq 1 100); do
  port_open && break
  kill -0 $sandbox 2>/dev/null || { echo "FAIL: the sandbox service did not start"; exit 1; }
  sleep 0.1
done
port_open || { echo "FAIL: the sandbox service did not listen within 10 s"; exit 1; }

xvfb-run -a -s "-screen 0 1280x800x24" "$program"
