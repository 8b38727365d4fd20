#!/usr/bin/env bash
# The counter's print path against printers on loopback:
#   1. ipp_printer.py starts a print server on 127.0.0.1 (an ephemeral port) with three printers:
#      an A4 office printer, an 80 mm receipt roll and a 50 x 25 mm label printer;
#   2. the CUPS client library of the test program is pointed at it alone (CUPS_SERVER, and a
#      client configuration folder and home of its own, so that the machine's own printers and
#      options play no part);
#   3. the test program prints from the real screens through the print dialog and checks what each
#      printer received (page size, text, QR codes).
# The machine's clock is set to a zone far from India, so that the receipt's India Standard Time is
# seen to come from the shop and not from the computer.
#
#   check_print.sh <ipp_printer.py> <test program> <work folder> [test program arguments...]
#
# Exit status: the test program's; 77 (skipped) only where the print server cannot start.
set -uo pipefail

readonly SKIP=77
skip() { echo "SKIPPED: $*"; exit $SKIP; }

[ $# -ge 3 ] || { echo "usage: $0 <ipp_printer.py> <test program> <work folder> [arguments...]"; exit 2; }
printer_server=$1
program=$2
work=$3
shift 3

command -v python3 >/dev/null || skip "python3 is not installed: no print server"
for tool in pdfinfo pdftotext pdftoppm zbarimg; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (./dev.sh installs it)"; exit 1; }
done

rm -rf "$work"
mkdir -p "$work/spool" "$work/home" "$work/cups" "$work/runtime"
chmod 700 "$work/runtime"

server_pid=
stop_server() {
  [ -n "$server_pid" ] || return 0
  kill "$server_pid" 2>/dev/null
  for _ in $(seq 50); do
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
  server_pid=
}
trap stop_server EXIT
trap 'exit 1' INT TERM

python3 "$printer_server" --spool "$work/spool" --port-file "$work/port" 2>"$work/printer.log" &
server_pid=$!
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/port" ]; then
  cat "$work/printer.log"
  skip "the print server did not start"
fi
port=$(cat "$work/port")
echo "print server on 127.0.0.1:$port, jobs in $work/spool"

# Nothing of the machine's own printing set-up: no client.conf, no lpoptions, no default printer.
status=0
env -u LPDEST -u PRINTER CUPS_SERVER="127.0.0.1:$port" CUPS_SERVERROOT="$work/cups" CUPS_USER=clerk \
  HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" TZ=America/Los_Angeles \
  KELBROOK_PRINT_SPOOL="$work/spool" "$program" "$@" || status=$?
if [ $status -ne 0 ]; then
  echo "--- print server log"
  tail -n 40 "$work/printer.log"
  echo "--- jobs received"
  ls -l "$work/spool"
fi
exit $status
