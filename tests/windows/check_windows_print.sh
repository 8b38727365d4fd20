#!/usr/bin/env bash
# The Windows program's print path under Wine, against printers on loopback:
#   1. the windows preset's print check program (tests/windows/programs/print_check.cpp) is brought
#      up to date;
#   2. inside a private network namespace (unshare --net, where it can be made) the print server of
#      the Linux print test (tests/print/ipp_printer.py: an A4 office printer, an 80 mm roll and a
#      50 x 25 mm label printer) starts on loopback, and a fresh Wine prefix is pointed at it alone
#      (CUPS_SERVER): Wine's spooler lists the server's printers as Windows printers;
#   3. the program, in a private X server, must list the three printers (and so not say "No printer
#      is installed. Save as PDF instead."), then prints a receipt on the A4 printer and on the roll
#      and two machine labels on the label printer through Qt's Windows print engine, Wine's GDI and
#      its PostScript driver;
#   4. each job the printers received is read back: its paper, the receipt's text (the shop, the
#      rental, the customer and 04:16 India Standard Time for a handoff at 22:46 UTC, on a PC whose
#      clock is in UTC), nothing past the paper's edge, and the labels' QR codes (zbarimg).
#
#   check_windows_print.sh <source folder> <work folder>
#        or: --inside <source folder> <work folder>   (the part run inside the namespace)
#
# Exit status: 0 passed, 1 failed, 77 skipped (only where Wine or the print server cannot start).
set -uo pipefail

readonly SKIP=77
fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "SKIPPED: $*"; exit $SKIP; }

# pdf_of <job document>: the document as a PDF (Wine's driver sends PostScript).
pdf_of() {
  local document=$1
  case "$document" in
    *.pdf) echo "$document" ;;
    *.ps)
      gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o "${document%.ps}.pdf" "$document" >/dev/null 2>&1 &&
        echo "${document%.ps}.pdf" ;;
    *) return 1 ;;
  esac
}

# page_mm <pdf>: the first page's width and height in whole millimetres.
page_mm() {
  pdfinfo "$1" | sed -n 's/^Page size: *\([0-9.]*\) x \([0-9.]*\) pts.*/\1 \2/p' |
    awk '{ printf "%d %d\n", $1 / 72 * 25.4 + 0.5, $2 / 72 * 25.4 + 0.5 }'
}

# words_outside <pdf>: the words whose boxes reach past their page's edge, one a line.
words_outside() {
  pdftotext -bbox "$1" - | awk '
    /<page / { match($0, /width="[0-9.]+"/); w = substr($0, RSTART + 7, RLENGTH - 8) + 0
               match($0, /height="[0-9.]+"/); h = substr($0, RSTART + 8, RLENGTH - 9) + 0 }
    /<word / { split($0, a, "\""); if (a[2] < 0 || a[4] < 0 || a[6] > w || a[8] > h) print }'
}

# job_document <n>: the spooled document of job n (its first).
job_document() {
  python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["documents"][0]["file"])' "$spool/$1.json"
}
job_printer() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["printer"])' "$spool/$1.json"; }

inside() {
  local source_dir=$1 work=$2
  ip link set lo up 2>/dev/null || true
  local build=$source_dir/build/windows
  spool=$work/spool
  mkdir -p "$spool"

  python3 "$source_dir/tests/print/ipp_printer.py" --spool "$spool" --port-file "$work/port" 2>"$work/printer.log" &
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null' EXIT
  for _ in $(seq 100); do
    [ -s "$work/port" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$work/port" ] || { cat "$work/printer.log"; skip "the print server did not start"; }
  export CUPS_SERVER=127.0.0.1:$(cat "$work/port")
  echo "print server on $CUPS_SERVER, jobs in $spool"

  export WINEPREFIX=$work/wineprefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
  export HOME=$work/home TZ=UTC
  mkdir -p "$HOME"
  if ! timeout 600 wine wineboot --init >"$work/wineboot.log" 2>&1; then
    cat "$work/wineboot.log"
    skip "Wine cannot start here"
  fi
  timeout 300 wineserver -w
  # A counter PC's Windows has its user-interface fonts as TrueType outlines; this prefix has no
  # Tahoma or Segoe UI of its own, and the host's fallbacks are partly CFF fonts, which Wine's
  # PostScript driver cannot send (no outlines, or a crash). DejaVu Sans stands in for them.
  for family in "Tahoma" "Tahoma Bold" "Segoe UI" "Segoe UI Bold" "MS Shell Dlg" "MS Shell Dlg 2"; do
    timeout 120 wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$family" /d "DejaVu Sans" /f \
      >>"$work/wineboot.log" 2>&1
  done
  timeout 300 wineserver -w

  local qt plugins paths=()
  for folder in $(tr ';' ' ' <"$work/deps"); do
    [ -d "$folder/bin" ] && paths+=("$(winepath -w "$folder/bin")")
    case "$folder" in */qtbase-*) qt=$folder ;; esac
  done
  plugins=$(winepath -w "$qt/plugins")
  echo "== The print check under Wine (the PC's clock in UTC)"
  WINEPATH="$(IFS=';'; echo "${paths[*]}")" QT_PLUGIN_PATH="$plugins" \
    timeout 300 xvfb-run -a wine "$build/checks/kelbrook_print_check.exe" >"$work/print_check.log" 2>&1
  local status=$?
  tr -d '\r' <"$work/print_check.log" | grep -v '^[0-9a-f]*:'
  [ $status -eq 0 ] || { tail -n 20 "$work/printer.log"; fail "the print check ended with status $status"; }
  timeout 300 wineserver -w

  local n document pdf size text outside codes
  for n in 1 2 3; do
    [ -s "$spool/$n.json" ] || fail "job $n never reached a printer ($(ls "$spool"))"
  done
  [ -e "$spool/4.json" ] && fail "more than three jobs: $(ls "$spool")"
  for n in 1 2 3; do
    document=$spool/$(job_document $n)
    pdf=$(pdf_of "$document") || fail "job $n: $(basename "$document") is neither PostScript nor PDF"
    size=$(page_mm "$pdf")
    printf 'job %s on %s: %s, %s pages of %s mm\n' "$n" "$(job_printer $n)" "$(basename "$document")" \
      "$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')" "${size/ / x }"
    outside=$(words_outside "$pdf")
    [ -z "$outside" ] || fail "job $n: text past the paper's edge: $outside"
    text=$(pdftotext "$pdf" - | tr -s ' \n' ' ')
    case $n in
      1|2)
        for shown in "Sharma Tools" "RN-PN-1001" "Suresh Joshi" "18/12/2026, 04:16"; do
          grep -qF "$shown" <<<"$text" || fail "job $n: no \"$shown\" in: $text"
        done ;;
      3)
        pdftoppm -r 300 -png "$pdf" "$spool/labels"
        codes=$(for page in "$spool"/labels-*.png; do zbarimg --raw -q "$page" 2>/dev/null; done | sort | tr '\n' ' ')
        [ "$codes" = "EQ-PN-0002 KR:1:EQ-PN-0001:2473 " ] || fail "job 3: the labels' QR codes read \"$codes\"" ;;
    esac
  done
  [ "$(job_printer 1) $(page_mm "$(pdf_of "$spool/$(job_document 1)")")" = "Office_A4 210 297" ] ||
    fail "the A4 receipt is not on A4 at the office printer"
  [ "$(job_printer 2) $(page_mm "$(pdf_of "$spool/$(job_document 2)")" | cut -d' ' -f1)" = "Counter_Roll_80 80" ] ||
    fail "the roll's receipt is not 80 mm wide"
  [ "$(job_printer 3) $(page_mm "$(pdf_of "$spool/$(job_document 3)")")" = "Label_50x25 50 25" ] ||
    fail "the labels are not 50 x 25 mm"
  echo "PASS: the Windows program printed on the three printers"
}

if [ "${1:-}" = "--inside" ]; then
  shift
  inside "$@"
  exit $?
fi

[ $# -eq 2 ] || { echo "usage: $0 <source folder> <work folder>"; exit 2; }
source_dir=$(cd "$1" && pwd)
work=$2
command -v wine >/dev/null || skip "Wine is not installed"
command -v python3 >/dev/null || skip "python3 is not installed: no print server"
for tool in xvfb-run gs pdfinfo pdftotext pdftoppm zbarimg x86_64-w64-mingw32-g++; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (./dev.sh test installs what the checks need)"
done
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

echo "== The Windows print check program (build/windows)"
deps=$(cd "$source_dir" && nice -n 19 scripts/windows_deps.sh) || fail "building the Windows third-party cache"
echo "$deps" >"$work/deps"
(cd "$source_dir" && cmake --preset windows "-DKELBROOK_WINDOWS_DEPS=$deps" >"$work/configure.log" 2>&1) ||
  { cat "$work/configure.log"; fail "configuring the windows preset"; }
(cd "$source_dir" && nice -n 10 cmake --build --preset windows --target kelbrook_print_check >"$work/build.log" 2>&1) ||
  { tail -n 60 "$work/build.log"; fail "building the print check program"; }

# Wine and its printers in a network of their own where one can be made (no address of the
# machine's is reached); else on the machine's loopback, which is all the server listens on.
if unshare --net true 2>/dev/null; then
  exec unshare --net "$0" --inside "$source_dir" "$work"
fi
exec "$0" --inside "$source_dir" "$work"
