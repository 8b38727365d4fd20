#!/usr/bin/env bash
# The Windows program checked the way a shop's counter PC runs it, under Wine:
#   1. the windows preset's tree and packages are brought up to date (scripts/windows_deps.sh and
#      the preset build; both do nothing when they are current), signed with a throw-away
#      certificate made here (openssl), as a vendor's own certificate would sign them;
#   2. every DLL the program's files import is in the tree or is a system DLL; every PE file has a
#      version block; every PE file and the MSI carry a signature that osslsigncode verifies;
#   3. in a fresh Wine prefix and a private X server (xvfb-run -a), msiexec /i ... /qn installs it:
#      the files in Program Files, the Start-menu shortcut, the uninstall entry with publisher,
#      version and install location;
#   4. the installed program is started against the sandbox service on 127.0.0.1:8000 (with a
#      front that records the calls), shows its window (the time from start to first frame is
#      printed), and is signed in with keys alone: the identifier field has the focus when the
#      window first shows. The dashboard's daily report must be asked for with the bearer token;
#      a screenshot is saved and the database must be in the Wine user's Documents;
#   5. the clerk's day, with keys alone (each step's time is printed; the PC's clock runs in UTC):
#      a rental rented out with both boxes ticked; its receipt saved as PDF through the system's
#      save dialog, centred on the program's window, and its text (pdftotext) naming the customer,
#      the machine and the handoff's time in India Standard Time; a report's CSV saved, then the
#      dialog cancelled, the keys reaching the window after each; "Outstanding dues" as an Excel
#      workbook, read back with openpyxl (text mobile, rupee amount, date, Devanagari name);
#      Equipment's labels saved as PDF, rendered (pdftoppm) and their QR codes decoded (zbarimg);
#      the service stopped and a draft return saved; the program closed (it asks about the draft)
#      and started again, signed in once the service is back, and the draft sent: the calls show
#      one POST with its Idempotency-Key;
#   6. Alt+F4 closes it (status 0); with three drafts waiting, the close asks first: Esc keeps the
#      window, Close ends the program and the drafts stay;
#   7. the next build of the same version (build number one higher) installs over it: one uninstall
#      entry, with the new version, and the database stays;
#   8. msiexec /x ... /qn leaves no program file, shortcut, uninstall entry or HKCU\Software\QtProject
#      key (the program keeps no settings); the database stays.
#
#   check_windows_msi.sh <source folder> <work folder> <recording sandbox program>
#        or: --inside-x ...   (the part run inside the X server)
#
# Exit status: 0 passed, 1 failed, 77 skipped (only where Wine cannot start on this machine).
set -uo pipefail

readonly SKIP=77
readonly title="Kelbrook Rental"
readonly account="counter@sharma-tools.in"
readonly install_dir_name="Kelbrook Rental"

fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "SKIPPED: $*"; exit $SKIP; }
port_open() { (exec 3<>/dev/tcp/127.0.0.1/8000) 2>/dev/null; }
now_ms() { date +%s%3N; }

# ---- Inside the X server -------------------------------------------------------------------------

window_viewable() { xwininfo -name "$title" 2>/dev/null | grep -q "Map State: IsViewable"; }
window_gone() { ! window_viewable; }

# wait_for <seconds> <command...>: true once the command succeeds within the time.
wait_for() {
  local limit=$1; shift
  local deadline=$(( $(date +%s) + limit ))
  while [ "$(date +%s)" -lt "$deadline" ]; do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

start_menu_entry() {
  find "$WINEPREFIX/drive_c" -path "*/Start Menu/Programs/$title.lnk" 2>/dev/null | head -n 1
}

daily_reports() { grep -cE '^GET /api/v1/reports/daily bearer 200$' "$calls_log"; }
equipment_asked() { grep -cE '^GET /api/v1/equipment bearer 200$' "$calls_log"; }
equipment_asked_again() { [ "$(equipment_asked)" -gt "$equipment_before" ]; }
daily_report_asked() { [ "$(daily_reports)" -gt "${reports_before:-0}" ]; }

uninstall_entry() {
  timeout 120 wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r'
}

entries_named() { uninstall_entry | grep -c "DisplayName.*REG_SZ.*$title"; }

# The program's windows named "Kelbrook Rental": the main window, and the question on closing too.
windows_named() { xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | wc -l; }
close_question_shown() { [ "$(windows_named)" -ge 2 ]; }
close_question_gone() { [ "$(windows_named)" -le 1 ]; }

# Starts the installed program and waits for its window (sets program).
start_program() {
  (cd "$installed" && exec wine "C:\\Program Files\\$install_dir_name\\kelbrook_rental.exe") >"$work/program.log" 2>&1 &
  program=$!
  wait_for 180 window_viewable || { cat "$work/program.log"; fail "no window \"$title\" within 180 s"; }
}

# Keys alone: the identifier field has the focus when the window first shows.
sign_in() {
  reports_before=$(daily_reports)
  local password; password=$("$sandbox_program" --password-of "$account") || fail "no demo password"
  xdotool type --delay 40 "$account"
  xdotool key --delay 100 Tab
  xdotool type --delay 40 "$password"
  xdotool key Return
  wait_for 60 daily_report_asked ||
    { cat "$calls_log"; import -window root "$shots/windows_failed.png"; fail "the dashboard's daily report was not asked for with the bearer token"; }
}

# Waits for the program to end; true when its status is 0 (sets exit_status).
program_ended() {
  exit_status=0
  timeout 60 tail --pid="$program" -f /dev/null || { exit_status=timeout; return 1; }
  wait "$program" || exit_status=$?
  [ "$exit_status" = 0 ]
}


# ---- The clerk's day ----------------------------------------------------------------------------

# step <what>: ends the step before (printing how long it took) and starts the next.
step_name= step_started=
step() {
  local now; now=$(now_ms)
  [ -n "$step_name" ] && echo "step: $step_name: $(( now - step_started )) ms"
  step_name=$1 step_started=$now
}

calls_matching() { grep -cE "$1" "$calls_log"; }
# wait_for_call <seconds> <pattern> <count before>: true once more calls match than before.
call_made() { [ "$(calls_matching "$1")" -gt "$2" ]; }
wait_for_call() { wait_for "$1" call_made "$2" "$3"; }

shot() { import -window root "$shots/windows_$1.png"; }
fail_with_shot() { shot "failed_$1"; cat "$calls_log" | tail -n 20; fail "$2"; }

# The system's save dialog, shown with its title (sets dialog_id).
save_dialog_shown() { dialog_id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1); [ -n "$dialog_id" ]; }
save_dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# The program's main window: the largest visible window named "Kelbrook Rental".
main_window() {
  local id best= area=0
  for id in $(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    if [ $((WIDTH * HEIGHT)) -gt "$area" ]; then area=$((WIDTH * HEIGHT)) best=$id; fi
  done
  echo "$best"
}

# centre_of <window id>: "x y" of the window's middle on the screen.
centre_of() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
}

# The dialog's middle within 24 px of the program window's middle.
check_dialog_centred() {
  local what=$1 dx dy
  read -r dialog_x dialog_y < <(centre_of "$dialog_id")
  read -r window_x window_y < <(centre_of "$(main_window)")
  dx=$((dialog_x - window_x)) dy=$((dialog_y - window_y))
  echo "$what: dialog centre ($dialog_x, $dialog_y), window centre ($window_x, $window_y)"
  [ "${dx#-}" -le 24 ] && [ "${dy#-}" -le 24 ] || fail_with_shot "dialog_not_centred" "the $what dialog is not centred on the program's window"
}

# save_with_dialog <title> <what>: waits for the system's save dialog, checks that it is centred and
# takes the file name it offers (Enter).
save_with_dialog() {
  wait_for 30 save_dialog_shown "$1" || fail_with_shot "no_dialog" "no save dialog \"$1\" ($2)"
  check_dialog_centred "$2"
  xdotool key --window "$dialog_id" Return 2>/dev/null || xdotool key Return
  wait_for 30 save_dialog_gone "$1" || fail_with_shot "dialog_stays" "the save dialog \"$1\" did not close on Enter ($2)"
}

# wait_for_new_file <seconds> <glob in the Documents folder>: prints the file once it is there.
newest_match() { find "$documents/" -maxdepth 1 -name "$1" -printf '%T@ %p\n' 2>/dev/null | sort -nr | head -n 1 | cut -d' ' -f2-; }
file_there() { [ -n "$(newest_match "$1")" ] && [ -s "$(newest_match "$1")" ]; }


# The receipt of a rent-out: pdftotext finds the customer, the machine and the time of the handoff
# in India Standard Time (the PC's clock runs in UTC here).
check_receipt_text() {
  local pdf=$1 text
  text=$(pdftotext -layout "$pdf" - 2>/dev/null) || fail "pdftotext cannot read $pdf"
  grep -q "Suresh Joshi" <<<"$text" || fail "the receipt does not name the customer Suresh Joshi"
  grep -q "Bosch GSB 550 Impact Drill" <<<"$text" || fail "the receipt does not name the machine"
  grep -qE "($ist_before|$ist_after)" <<<"$text" ||
    { echo "$text"; fail "the receipt's time is not the handoff's India Standard Time ($ist_before)"; }
  echo "receipt $(basename "$pdf"): Suresh Joshi, Bosch GSB 550 Impact Drill, $(grep -oE "($ist_before|$ist_after)" <<<"$text" | head -n 1) IST (UTC on the PC: $(TZ=UTC date +%H:%M))"
}

# Rent out with keys: Ctrl+O, a machine's code and Enter pick its rental with the focus on its form;
# Space ticks "Customer accepted the agreement", Tab, Space "Deposit received", Tab past the
# condition to the button, Enter.
rent_out() {
  local posted; posted=$(calls_matching '^POST /api/v1/rentals/3001/transition bearer 200$')
  xdotool key ctrl+o
  sleep 1
  xdotool type --delay 40 "EQ-PN-0001"
  xdotool key Return
  sleep 1
  shot rent_out_form
  ist_before=$(TZ=Asia/Kolkata date "+%d/%m/%Y, %H:%M")
  xdotool key --delay 150 space Tab space Tab Tab Return
  wait_for_call 30 '^POST /api/v1/rentals/3001/transition bearer 200$' "$posted" ||
    fail_with_shot rent_out "renting out RN-PN-1001 with its boxes ticked made no accepted request"
  ist_after=$(TZ=Asia/Kolkata date "+%d/%m/%Y, %H:%M")
  sleep 1
  shot rented_out
}

# The receipt's menu (Shift+Tab from the filter to "Receipt", Enter), "Save as PDF…" (Down, Down,
# Enter), then the system's dialog; the name offered is taken.
save_receipt() {
  xdotool key shift+Tab
  xdotool key Return
  sleep 0.5
  xdotool key --delay 150 Down Down Return
  save_with_dialog "Save the receipt" "receipt's save"
  wait_for 30 file_there "RN-PN-1001*.pdf" || fail_with_shot receipt "no receipt PDF RN-PN-1001 … in the Documents folder"
  local pdf; pdf=$(newest_match "RN-PN-1001*.pdf")
  local ist_day; ist_day=$(TZ=Asia/Kolkata date +%Y-%m-%d)
  [ "$(basename "$pdf")" = "RN-PN-1001 $ist_day.pdf" ] || fail "the receipt's file is $(basename "$pdf"), not \"RN-PN-1001 $ist_day.pdf\""
  check_receipt_text "$pdf"
}

# Keys after a dialog: Ctrl+F and a code no rental holds, with Enter, make the Rent out page look the
# machine up in the equipment list, which is asked for.
keys_reach_rent_out() {
  local asked; asked=$(equipment_asked)
  xdotool key ctrl+f
  xdotool type --delay 40 "EQ-XX-9999"
  xdotool key Return
  wait_for_call 30 '^GET /api/v1/equipment bearer 200$' "$asked" ||
    fail_with_shot keys_after_receipt "after the receipt's dialog the keyboard did not reach the window"
  echo "keys after the receipt's dialog: Ctrl+F, a code and Enter looked it up (equipment asked for)"
}

# The rail (the shop's pages on the left) is one Tab stop, its selected item, just before the
# page's first control: open_rail_item <Downs from its first item> [<Shift+Tabs to reach it>].
# Home and Down pick the item, Enter opens it; the focus stays on the item.
open_rail_item() {
  local downs=$1 backs=${2:-0} n
  for ((n = 0; n < backs; n++)); do xdotool key shift+Tab; sleep 0.2; done
  xdotool key Home
  for ((n = 0; n < downs; n++)); do xdotool key Down; sleep 0.1; done
  xdotool key Return
  sleep 1
}

revenue_asked() { calls_matching '^GET /api/v1/reports/revenue bearer 200$'; }

# Back to the reports list (Esc) and the same report opened again (Enter on its row, which has the
# focus): the report is asked for again, so the keys reached the window.
keys_reopen_report() {
  local asked; asked=$(revenue_asked)
  xdotool key Escape
  sleep 0.7
  xdotool key Return
  wait_for_call 30 '^GET /api/v1/reports/revenue bearer 200$' "$asked" ||
    fail_with_shot "keys_after_$1" "after $1 in the CSV's dialog the keyboard did not reach the window"
  sleep 1
  echo "keys after $1 in the system's dialog: Esc closed the report, Enter opened it again (asked for again)"
}

# Reports (the rail's seventh item), "Revenue by week" (Tab, Down, Enter), then Export CSV (Tab,
# Enter): saved once with Enter, then cancelled once with Esc; after each the keys work.
export_report_csv() {
  local asked; asked=$(revenue_asked)
  # Esc clears the filter, Esc again closes Rent out: the focus is back on the rail's Dashboard.
  xdotool key Escape
  sleep 0.5
  xdotool key Escape
  sleep 0.7
  open_rail_item 6
  xdotool key Tab Down Return
  wait_for_call 30 '^GET /api/v1/reports/revenue bearer 200$' "$asked" || fail_with_shot reports "the revenue report was not opened"
  sleep 1
  xdotool key Tab Return
  save_with_dialog "Export CSV" "Export CSV's save"
  wait_for 30 file_there "Revenue by week*.csv" || fail_with_shot csv "no CSV file \"Revenue by week…\" in the Documents folder"
  local csv; csv=$(newest_match "Revenue by week*.csv")
  grep -q "Week 49" "$csv" || fail "the CSV $(basename "$csv") has no row \"Week 49\""
  echo "CSV: $(basename "$csv"), $(wc -l <"$csv") lines"
  keys_reopen_report Save
  xdotool key Tab Return
  wait_for 30 save_dialog_shown "Export CSV" || fail_with_shot no_dialog "no save dialog \"Export CSV\" the second time"
  xdotool key Escape
  wait_for 30 save_dialog_gone "Export CSV" || fail_with_shot dialog_stays "Esc did not cancel the CSV's dialog"
  keys_reopen_report Cancel
}

outstanding_asked() { calls_matching '^GET /api/v1/reports/outstanding bearer 200$'; }

# "Outstanding dues" (from "Revenue by week": Esc, Down twice, Enter), "Export Excel" (Tab twice,
# Enter): openpyxl reads the mobile as text, the amount as a number, the due date as a date and the
# Devanagari name as written.
export_excel() {
  local asked; asked=$(outstanding_asked)
  xdotool key Escape
  sleep 0.7
  xdotool key Down Down Return
  wait_for_call 30 '^GET /api/v1/reports/outstanding bearer 200$' "$asked" || fail_with_shot outstanding "the outstanding report was not opened"
  sleep 1
  xdotool key Tab Tab Return
  save_with_dialog "Export Excel" "Export Excel's save"
  wait_for 30 file_there "Outstanding dues*.xlsx" || fail_with_shot xlsx "no workbook \"Outstanding dues…\" in the Documents folder"
  local book; book=$(newest_match "Outstanding dues*.xlsx")
  /usr/bin/python3 "$source_dir/tests/windows/read_workbook.py" "$book" || fail "the workbook $(basename "$book") does not read back as written"
}

# Equipment (the rail's fifth item; from "Outstanding dues", the reports list's fourth row, four
# Shift+Tabs reach the rail); once the machines are listed they have the focus, and Shift+Tab
# reaches "Print labels…" above them. Enter opens its menu, whose "A4 sheet, 3 × 8: Save as PDF…"; the
# PDF page rendered (pdftoppm) and its QR codes decoded (zbarimg) give the first machine's text.
save_labels() {
  local asked; asked=$(equipment_asked)
  # Esc closes the report: the focus is on its row of the reports list.
  xdotool key Escape
  sleep 0.7
  open_rail_item 4 4
  wait_for_call 30 '^GET /api/v1/equipment bearer 200$' "$asked" || fail_with_shot equipment "the Equipment page did not ask for the machines"
  sleep 1
  shot equipment
  xdotool key shift+Tab Return
  sleep 0.5
  xdotool key --delay 150 Down Down Return
  save_with_dialog "Save the labels" "labels' save"
  wait_for 30 file_there "Machine labels A4*.pdf" || fail_with_shot labels "no labels PDF in the Documents folder"
  local pdf; pdf=$(newest_match "Machine labels A4*.pdf")
  pdftoppm -r 200 -f 1 -l 1 -png "$pdf" "$work/labels" || fail "pdftoppm cannot render $pdf"
  local codes; codes=$(zbarimg --quiet --raw "$work"/labels*.png 2>/dev/null)
  grep -qx "KR:1:EQ-PN-0001:2473" <<<"$codes" || { echo "$codes"; fail "no label's QR code reads KR:1:EQ-PN-0001:2473"; }
  echo "labels $(basename "$pdf"): $(wc -l <<<"$codes") QR codes decoded, KR:1:EQ-PN-0001:2473 among them"
}

start_sandbox() {
  "$sandbox_program" --port 8000 --log "$calls_log" --seed "$sandbox_seed" >>"$work/sandbox.log" 2>&1 &
  sandbox=$!
  wait_for 60 port_open ||
    { cat "$work/sandbox.log"; fail "the recording sandbox did not listen on 127.0.0.1:8000"; }
}

stop_sandbox() {
  kill "$sandbox" 2>/dev/null
  wait "$sandbox" 2>/dev/null
  sandbox=
  port_open && fail "the sandbox still answers on 127.0.0.1:8000"
}

# The program's database, read while the program may be writing it: waits for its lock.
database_query() { sqlite3 -cmd ".timeout 10000" "$database" "$1"; }
unsynced_drafts() { database_query "SELECT COUNT(*) FROM local_drafts WHERE status = 'unsynced'"; }
one_draft_waiting() { [ "$(unsynced_drafts)" = 1 ]; }
no_draft_left() { [ "$(database_query "SELECT COUNT(*) FROM local_drafts")" = 0 ]; }

# The service stopped (the shop out of reach): Rentals (the rail's second item), "Draft return"
# (Shift+Tab three times from the list to it, Enter), RN-PN-1005 (four Downs in the rental's box),
# Tab twice to "Save draft", Enter. The draft is kept in the database, unsynced.
offline_draft() {
  # From "Print labels…" (Shift+Tab to the rail); the rentals list, once in, takes the focus.
  local listed; listed=$(calls_matching '^GET /api/v1/rentals bearer 200$')
  open_rail_item 1 1
  wait_for_call 30 '^GET /api/v1/rentals bearer 200$' "$listed" || fail_with_shot rentals "the Rentals page did not ask for the rentals"
  sleep 1
  stop_sandbox
  xdotool key --delay 200 shift+Tab shift+Tab shift+Tab Return
  sleep 1
  local n
  for n in 1 2 3 4; do xdotool key Down; sleep 0.15; done
  shot draft_return_form
  xdotool key --delay 200 Tab Tab Return
  wait_for 30 one_draft_waiting || fail_with_shot draft "saving a draft offline left $(unsynced_drafts) unsynced drafts, not 1"
  draft_id=$(database_query "SELECT id FROM local_drafts WHERE status = 'unsynced'")
  local payload; payload=$(database_query "SELECT payload FROM local_drafts WHERE id = '$draft_id'")
  grep -q '"rental_id":"\?3005' <<<"$payload" || fail "the draft is not RN-PN-1005's return: $payload"
  sleep 1
  shot draft_saved
  echo "draft saved offline: $draft_id ($payload)"
}

drafts_posted() { calls_matching "^POST /api/v1/sync/drafts bearer [0-9]+ key=$draft_id( replayed)?\$"; }

# Closing asks about the waiting draft (Enter closes); the service back, the program started again
# and signed in; on Rentals "Send drafts" (Shift+Tab twice from the list, past the drafts, Enter). The calls show one
# POST with the draft's key, accepted, and the draft is gone from the database.
send_draft_once() {
  xdotool key Alt+F4
  wait_for 30 close_question_shown || fail_with_shot no_question "closing with a draft waiting asked nothing"
  xdotool key Return
  wait_for 60 window_gone || fail "Close did not close the window"
  program_ended || fail "the program ended with status $exit_status"
  start_sandbox
  # The rentals, asked for once signed in (by the dashboard's board or the Rentals page).
  local listed; listed=$(calls_matching '^GET /api/v1/rentals bearer 200$')
  start_program
  sign_in
  one_draft_waiting || [ "$(drafts_posted)" -gt 0 ] || fail "the draft is gone before it was sent"
  sleep 1
  # Signed in, the focus is on the rail's Dashboard.
  open_rail_item 1
  wait_for_call 30 '^GET /api/v1/rentals bearer 200$' "$listed" || fail_with_shot rentals "the Rentals page did not ask for the rentals"
  sleep 1
  # From the rentals list, the drafts' list above it, then "Send drafts".
  if [ "$(drafts_posted)" -eq 0 ]; then
    xdotool key --delay 200 shift+Tab shift+Tab Return
  fi
  wait_for 60 no_draft_left || fail_with_shot send "the draft was not sent (still $(unsynced_drafts) unsynced)"
  sleep 2
  shot drafts_sent
  local posts; posts=$(drafts_posted)
  grep -E "^POST /api/v1/sync/drafts " "$calls_log"
  [ "$posts" = 1 ] || fail "$posts POSTs with the draft's Idempotency-Key $draft_id, not 1"
  calls_matching "^POST /api/v1/sync/drafts bearer 200 key=$draft_id\$" >/dev/null ||
    fail "the draft's POST was not accepted"
  echo "draft sent once: 1 POST /api/v1/sync/drafts key=$draft_id, accepted (200); none left in the database"
}

clerks_day() {
  step "rent out RN-PN-1001 with both boxes ticked"
  rent_out
  step "save the receipt as PDF (system dialog) and read it back"
  save_receipt
  step "keys after the receipt's dialog"
  keys_reach_rent_out
  step "export a report's CSV (Save, then Cancel) and keys after each"
  export_report_csv
  step "Export Excel and read the workbook back"
  export_excel
  step "Equipment's \"Print labels…\" saved as PDF, its QR codes decoded"
  save_labels
  step "offline: the service stopped, a draft return saved"
  offline_draft
  step "restart, sign in when the service is back, send the draft once"
  send_draft_once
  step ""
}

inside_x() {
  set -uo pipefail
  work=$1 msi=$2 sandbox_program=$3 version=$4 next_msi=$5 next_version=$6 certificate=$7 build=$8
  sandbox_seed=$9 source_dir=${10}
  calls_log=$work/calls.log
  rm -f "$calls_log"
  # The PC's clock in UTC: the shop's times must read in India Standard Time all the same.
  export TZ=UTC
  shots=$work/screenshots
  mkdir -p "$shots"

  export WINEPREFIX=$work/wineprefix WINEARCH=win64 WINEDEBUG=-all
  # No Mono or Gecko installers in the fresh prefix.
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  # Wine links the user's Documents to the home folder's: a home of the test's own, fresh each
  # run (an earlier run's database would hold its drafts).
  export HOME=$work/home
  rm -rf "$HOME"
  mkdir -p "$HOME"

  step "a fresh Wine prefix"
  echo "== A fresh Wine prefix in $WINEPREFIX (display $DISPLAY)"
  rm -rf "$WINEPREFIX"
  local started; started=$(now_ms)
  if ! timeout 600 wine wineboot --init >"$work/wineboot.log" 2>&1; then
    cat "$work/wineboot.log"
    exit $SKIP
  fi
  timeout 300 wineserver -w
  echo "wineboot: $(( $(now_ms) - started )) ms"

  step "the shop's time zone"
  echo "== The shop's time zone under Wine (the PC's clock in UTC)"
  TZ=UTC WINEPATH="$(winepath -w "$build/runtime")" timeout 120 wine "$build/checks/kelbrook_receipt_time_check.exe" \
    >"$work/receipt_time.log" 2>&1
  local zone_status=$?
  tr -d '\r' <"$work/receipt_time.log" | grep -v '^[0-9a-f]*:' 
  [ $zone_status -eq 0 ] || fail "a receipt of 22:46 UTC does not read 04:16 the next day in Asia/Kolkata"

  drive_c=$WINEPREFIX/drive_c
  installed="$drive_c/Program Files/$install_dir_name"

  step "install"
  echo "== msiexec /i $(basename "$msi") /qn"
  started=$(now_ms)
  timeout 600 wine msiexec /i "$(winepath -w "$msi")" /qn >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "msiexec /i failed"; }
  timeout 300 wineserver -w
  echo "installed in $(( $(now_ms) - started )) ms"
  [ -f "$installed/kelbrook_rental.exe" ] || fail "no kelbrook_rental.exe in Program Files"
  # The all-users Start menu (Wine may put it in the user's own).
  local shortcut; shortcut=$(start_menu_entry)
  [ -n "$shortcut" ] || fail "no Start-menu shortcut \"$title\""
  echo "shortcut: ${shortcut#"$drive_c"/}"
  echo "installed size: $(du -sb "$installed" | cut -f1) bytes in $(find "$installed" -type f | wc -l) files"
  local entry; entry=$(uninstall_entry)
  grep -q "DisplayName.*REG_SZ.*$title" <<<"$entry" || fail "no uninstall entry named $title"
  grep -q "Publisher.*REG_SZ.*Kelbrook$" <<<"$entry" || fail "the uninstall entry names no publisher Kelbrook"
  grep -q "DisplayVersion.*REG_SZ.*$version$" <<<"$entry" || fail "the uninstall entry's version is not $version"
  grep -qi "InstallLocation.*REG_SZ.*Program Files.$install_dir_name" <<<"$entry" ||
    fail "the uninstall entry has no InstallLocation in Program Files"
  echo "uninstall entry: $(grep -E 'DisplayName|Publisher|DisplayVersion|InstallLocation' <<<"$entry" | sed 's/^ *//' | tr -s ' ' | paste -sd ';')"
  # The files installed are the signed ones.
  osslsigncode verify -CAfile "$certificate" -in "$installed/kelbrook_rental.exe" >"$work/verify_installed.log" 2>&1 ||
    { cat "$work/verify_installed.log"; fail "the installed kelbrook_rental.exe carries no valid signature"; }

  step "start and sign in"
  echo "== Starting the installed program against the sandbox service"
  : >"$work/sandbox.log"
  start_sandbox

  started=$(now_ms)
  start_program
  echo "first frame: $(( $(now_ms) - started )) ms from start (window shown on the first frame)"
  sleep 2
  import -window root "$shots/windows_sign_in.png"

  sign_in
  sleep 3
  import -window root "$shots/windows_dashboard.png"
  echo "screenshot: $shots/windows_dashboard.png"
  echo "calls: $(tr '\n' ',' <"$calls_log")"

  local database
  database=$(find -L "$drive_c/users" -path '*/Documents/kelbrook_rental.sqlite' 2>/dev/null | head -n 1)
  [ -n "$database" ] || fail "no kelbrook_rental.sqlite in the Wine user's Documents"
  echo "database: $database ($(stat -L -c %s "$database") bytes)"
  documents=$(dirname "$database")

  echo "== The clerk's day, keys only"
  clerks_day

  step "Alt+F4 with nothing waiting"
  # Closed from the keyboard (Alt+F4) with no draft waiting: the window goes at once and the program
  # ends with status 0.
  xdotool key Alt+F4
  wait_for 60 window_gone || { import -window root "$shots/windows_not_closed.png"; fail "Alt+F4 did not close the window"; }
  program_ended || fail "the program ended with status $exit_status after Alt+F4"
  echo "closed with Alt+F4: status $exit_status"

  step "closing with three drafts waiting"
  # Three drafts waiting, as work at the counter while the shop was out of reach leaves them: the
  # close asks first, Esc (Cancel) keeps the window, and Close ends the program with the drafts kept.
  local now; now=$(date +%s)
  for n in 1 2 3; do
    sqlite3 "$database" "INSERT INTO local_drafts (id, company_id, kind, title, payload, status, created_at) VALUES
      ('0190f1c2-0000-7000-8000-00000000000$n', '1', 'return', 'Return $n', '{\"rental_id\":\"300$n\",\"condition\":\"GOOD\"}',
       'unsynced', $now)" || fail "storing a waiting draft"
  done
  start_program
  sign_in
  xdotool key Alt+F4
  wait_for 30 close_question_shown ||
    { import -window root "$shots/windows_no_question.png"; fail "closing with 3 drafts waiting asked nothing"; }
  sleep 1
  import -window root "$shots/windows_close_with_drafts.png"
  xdotool key Escape
  wait_for 30 close_question_gone || fail "Esc did not cancel the question"
  sleep 2
  window_viewable || fail "the window closed although the question was cancelled"
  xdotool key Alt+F4
  wait_for 30 close_question_shown || fail "a second close asked nothing"
  xdotool key Return
  wait_for 60 window_gone || fail "Close did not close the window"
  program_ended || fail "the program ended with status $exit_status after Close"
  local kept; kept=$(sqlite3 "$database" "SELECT COUNT(*) FROM local_drafts WHERE status = 'unsynced'")
  [ "$kept" = 3 ] || fail "$kept drafts kept after closing, not 3"
  echo "closed with 3 drafts waiting: asked (screenshot windows_close_with_drafts.png), Esc kept the window, Close ended it with status $exit_status; $kept drafts kept"

  step "keys after the closing question"
  # The keyboard after the question: once it is cancelled, keys reach the window again (Tab from the
  # sign-in's last field goes to the dashboard's first quick action, Enter opens Rent out with the
  # focus in its filter; a machine's code that no rental holds, typed there with Enter as a scanner
  # sends it, is looked up in the equipment list, which is asked for); Close then ends the program.
  start_program
  sign_in
  xdotool key Alt+F4
  wait_for 30 close_question_shown || fail "closing with 3 drafts waiting asked nothing"
  xdotool key Escape
  wait_for 30 close_question_gone || fail "Esc did not cancel the question"
  sleep 1
  equipment_before=$(equipment_asked)
  xdotool key --delay 300 Tab Return
  sleep 2
  xdotool type --delay 60 "EQ-XX-9999"
  xdotool key Return
  wait_for 30 equipment_asked_again ||
    { import -window root "$shots/windows_keys_lost.png"; fail "after the question the keyboard did not reach the window"; }
  sleep 2
  import -window root "$shots/windows_keys_after_question.png"
  xdotool key Alt+F4
  wait_for 30 close_question_shown || fail "a close from the Rent out page asked nothing"
  xdotool key Return
  wait_for 60 window_gone || fail "Close did not close the window"
  program_ended || fail "the program ended with status $exit_status"
  echo "keys after the question: Tab, Enter opened Rent out, a code typed into its filter was looked up (equipment asked for); Close ended the program (status $exit_status)"
  timeout 60 wineserver -k
  kill "$sandbox" 2>/dev/null; wait "$sandbox" 2>/dev/null; sandbox=

  step "the next build over it"
  echo "== The next build over it: msiexec /i $(basename "$next_msi") /qn"
  timeout 600 wine msiexec /i "$(winepath -w "$next_msi")" /qn >"$work/upgrade.log" 2>&1 ||
    { cat "$work/upgrade.log"; fail "msiexec /i of the next build failed"; }
  timeout 300 wineserver -w
  local entries; entries=$(entries_named)
  [ "$entries" = 1 ] || fail "$entries uninstall entries named $title after the next build was installed"
  uninstall_entry | grep -q "DisplayVersion.*REG_SZ.*$next_version$" ||
    fail "the one uninstall entry's version is not $next_version"
  [ -f "$installed/kelbrook_rental.exe" ] || fail "no kelbrook_rental.exe in Program Files after the upgrade"
  [ -f "$database" ] || fail "the upgrade removed the user's database"
  echo "upgrade $version -> $next_version: $entries uninstall entry, version $next_version"

  step "uninstall"
  echo "== msiexec /x $(basename "$next_msi") /qn"
  timeout 600 wine msiexec /x "$(winepath -w "$next_msi")" /qn >"$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log"; fail "msiexec /x failed"; }
  timeout 300 wineserver -w
  local left; left=$(find "$installed" -type f 2>/dev/null)
  [ -z "$left" ] || fail "files left after uninstalling: $left"
  [ -z "$(start_menu_entry)" ] || fail "the Start-menu shortcut is left after uninstalling"
  ! uninstall_entry | grep -q "DisplayName.*REG_SZ.*$title" || fail "the uninstall entry is left"
  [ -f "$database" ] || fail "uninstalling removed the user's database"
  if timeout 120 wine reg query 'HKCU\Software\QtProject' /s >"$work/qtproject.log" 2>&1; then
    tr -d '\r' <"$work/qtproject.log"
    fail "HKCU\\Software\\QtProject is left after uninstalling"
  fi
  echo "uninstalled: no program file, shortcut, uninstall entry or HKCU\\Software\\QtProject key left; the database stays"
  step ""
  timeout 60 wineserver -k
  echo "PASS"
}

if [ "${1:-}" = "--inside-x" ]; then
  shift
  sandbox=
  trap '[ -n "$sandbox" ] && kill "$sandbox" 2>/dev/null; timeout 30 wineserver -k >/dev/null 2>&1' EXIT
  inside_x "$@"
  exit $?
fi

# ---- Outside: the build and the checks that need no Wine -------------------------------------------

[ $# -eq 3 ] || { echo "usage: check_windows_msi.sh <source folder> <work folder> <recording sandbox>" >&2; exit 2; }
source_dir=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
sandbox_program=$3

for tool in wine wineserver winepath xvfb-run xwininfo xdotool import wixl x86_64-w64-mingw32-objdump osslsigncode \
  openssl python3 sqlite3 pdftotext pdftoppm zbarimg; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (./dev.sh test installs what the checks need)"
done

# A throw-away certificate for code signing, valid for two days; its password is made here too.
signing=$work/signing
rm -rf "$signing"
mkdir -p "$signing"
chmod 700 "$signing"
certificate=$signing/certificate.pem
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Kelbrook Rental test signing/O=Kelbrook" \
  -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
  -keyout "$signing/key.pem" -out "$certificate" >"$signing/openssl.log" 2>&1 ||
  { cat "$signing/openssl.log"; fail "making the throw-away certificate"; }
KELBROOK_SIGN_PASSWORD=$(openssl rand -hex 16)
openssl pkcs12 -export -out "$signing/throwaway.pfx" -inkey "$signing/key.pem" -in "$certificate" \
  -passout fd:3 3<<<"$KELBROOK_SIGN_PASSWORD" >>"$signing/openssl.log" 2>&1 ||
  { cat "$signing/openssl.log"; fail "making the throw-away PFX file"; }
rm -f "$signing/key.pem"
export KELBROOK_SIGN_PFX=$signing/throwaway.pfx KELBROOK_SIGN_PASSWORD

echo "== The Windows build (build/windows), signed with a throw-away certificate"
build_started=$(now_ms)
deps=$(cd "$source_dir" && nice -n 19 scripts/windows_deps.sh) || fail "building the Windows third-party cache"
(cd "$source_dir" && cmake --preset windows "-DKELBROOK_WINDOWS_DEPS=$deps" >"$work/configure.log" 2>&1) ||
  { cat "$work/configure.log"; fail "configuring the windows preset"; }
(cd "$source_dir" && nice -n 10 cmake --build --preset windows --target kelbrook_windows_packages \
  kelbrook_receipt_time_check >"$work/build.log" 2>&1) ||
  { tail -n 60 "$work/build.log"; fail "building the windows preset"; }

version=$(sed -n 's/^set(KELBROOK_VERSION \([0-9.]*\)).*/\1/p' "$source_dir/cmake/version.cmake")
build_number=$(sed -n 's/^set(KELBROOK_DEFAULT_BUILD_NUMBER \([0-9]*\)).*/\1/p' "$source_dir/cmake/version.cmake")
msi_version=$(cmake -DKELBROOK_BUILD_NUMBER="$build_number" -P "$source_dir/cmake/version.cmake" 2>&1)
msi=$source_dir/build/windows/packages/kelbrook-rental-$version+$build_number-x64.msi
tree=$source_dir/build/windows/signed
[ -f "$msi" ] || fail "no $msi"
echo "build: $(( $(now_ms) - build_started )) ms"
echo "MSI: $(basename "$msi"), ProductVersion $msi_version, $(stat -c %s "$msi") bytes"

# Every import of the program's files is in the tree or a DLL that Windows has.
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|shcore|dwmapi|uxtheme|imm32|winmm|ws2_32|iphlpapi|dnsapi|netapi32|userenv|version|winspool\.drv|shlwapi|crypt32|secur32|bcrypt|ncrypt|d3d9|d3d11|d3d12|dxgi|dwrite|d2d1|dcomp|setupapi|authz|mpr|msvcrt|wtsapi32|uiautomationcore|winhttp|api-ms-win-.*)(\.dll)?$'
while IFS= read -r module; do
  while IFS= read -r imported; do
    lower=$(tr 'A-Z' 'a-z' <<<"$imported")
    [[ $lower =~ $system_dlls ]] && continue
    [ -n "$(find "$tree" -maxdepth 1 -iname "$imported")" ] && continue
    fail "${module#"$tree"/} imports $imported, which is neither in the tree nor a system DLL"
  done < <(x86_64-w64-mingw32-objdump -p "$module" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$tree" -type f \( -iname '*.dll' -o -iname '*.exe' -o -name '*.so' \))

# Every PE file names its version; every PE file and the MSI are signed.
mapfile -t pe_files < <(find "$tree" -type f \( -iname '*.dll' -o -iname '*.exe' -o -name '*.so' \) | sort)
echo "== Version blocks of ${#pe_files[@]} PE files"
python3 "$source_dir/tests/windows/pe_version.py" "${pe_files[@]}" | sed "s|$tree/||" >"$work/versions.log"
versions_status=${PIPESTATUS[0]}
cat "$work/versions.log"
[ "$versions_status" -eq 0 ] || fail "a PE file has no version block"
echo "== Signatures (osslsigncode verify against the throw-away certificate)"
signed=0
for file in "${pe_files[@]}" "$msi"; do
  osslsigncode verify -CAfile "$certificate" -in "$file" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log"; fail "no valid signature on ${file#"$tree"/}"; }
  grep -q "Signature verification: ok" "$work/verify.log" || { cat "$work/verify.log"; fail "${file#"$tree"/} is not verified"; }
  echo "${file#"$tree"/}: $(grep -m1 -E '^(Message digest algorithm|Hash algorithm)' "$work/verify.log" | tr -s ' '), signer $(grep -m1 'Subject:' "$work/verify.log" | sed 's/^.*Subject: *//'), ok"
  signed=$((signed + 1))
done
echo "signatures verified: $signed files ($(( $(now_ms) - build_started )) ms since the build started)"

# The next build of this version for the upgrade: the same installer with the build number one
# higher (its ProductVersion from kelbrook_msi_version, as the build would give it), signed alike.
next_build=$((build_number + 1))
next_version=$(cmake -DKELBROOK_BUILD_NUMBER="$next_build" -P "$source_dir/cmake/version.cmake" 2>&1)
next_msi=$work/kelbrook-rental-$version+$next_build-x64.msi
wxs=$source_dir/build/windows/packaging/windows/kelbrook-rental.wxs
grep -q "Version=\"$msi_version\"" "$wxs" || fail "the installer source has no Version=\"$msi_version\""
sed "s/Version=\"$msi_version\"/Version=\"$next_version\"/" "$wxs" >"$work/next.wxs"
(cd "$source_dir/build/windows" && wixl --arch x64 -o "$work/next-unsigned.msi" "$work/next.wxs") ||
  fail "writing the next build's installer"
"$source_dir/packaging/windows/sign.sh" --file "$work/next-unsigned.msi" "$next_msi" || fail "signing the next build's installer"

port_open && fail "127.0.0.1:8000 is in use: the check needs it for the sandbox service"

# The demo shop, with a due date on each row of "Outstanding dues" and its first customer's name in
# Devanagari, for the workbook's cells.
seed=$work/seed.json
python3 - "$source_dir/sandbox/seed/demo.json" "$seed" <<'PYTHON' || fail "writing the check's seed"
import json, sys
seed = json.load(open(sys.argv[1], encoding="utf-8"))
rows = seed["shops"][0]["report_details"]["outstanding"]["rows"]
for row in rows:
    row["due_on"] = "2026-12-20"
rows[0]["full_name"] = "रेखा रेड्डी"
json.dump(seed, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False, indent=1)
PYTHON

xvfb-run -a -s "-screen 0 1440x900x24" "$0" --inside-x "$work" "$msi" "$sandbox_program" \
  "$msi_version" "$next_msi" "$next_version" "$certificate" "$source_dir/build/windows" "$seed" "$source_dir"
status=$?
[ $status -eq $SKIP ] && skip "Wine cannot start on this machine (wineboot failed or took longer than 10 minutes)"
exit $status
