#!/usr/bin/env bash
# Kills the draft-saving helper program many times at random moments and checks after each kill that
# every draft it reported as saved is still in the database file and that the file is intact.
#   bench/draft_crash_soak.sh [trials] [build folder]     (defaults: 300, build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
trials=${1:-300}
build=${2:-build/dev}
cmake --build "$build" --target test_core_database_draft_crash_test -j2 >/dev/null
report=$(mktemp --suffix=.xml)
trap 'rm -f "$report"' EXIT
start=$(date +%s)
QT_QPA_PLATFORM=offscreen KELBROOK_CRASH_TRIALS="$trials" \
  "$build/tests/test_core_database_draft_crash_test" --gtest_output="xml:$report"
confirmed=$(grep -o 'name="confirmed_drafts" value="[0-9]*"' "$report" | grep -o '[0-9][0-9]*' || echo "?")
echo "draft crash soak: $trials kills, $confirmed confirmed drafts all found, $(( $(date +%s) - start )) s"
