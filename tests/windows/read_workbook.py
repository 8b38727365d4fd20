#!/usr/bin/env python3
"""Reads the Windows program's "Export Excel" of "Outstanding dues" back with openpyxl, as a
spreadsheet program would, and checks the first row's cells: the name in Devanagari as written, the
mobile as text, the amount as a number in rupees with a rupee format, the due date as a date; the
header bold and frozen. Exit status 0 when all hold.

    read_workbook.py <workbook.xlsx>
"""
import datetime
import sys

import openpyxl

EXPECTED_NAME = "रेखा रेड्डी"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    if "Outstanding dues" not in book.sheetnames:
        fail("no sheet \"Outstanding dues\" among %s" % book.sheetnames)
    sheet = book["Outstanding dues"]
    if sheet.freeze_panes != "A2":
        fail("the header row is not frozen (freeze %s)" % sheet.freeze_panes)
    header = [cell for cell in next(sheet.iter_rows(min_row=1, max_row=1))]
    if not all(cell.font.b for cell in header if cell.value is not None):
        fail("the header row is not bold")
    columns = {cell.value: index for index, cell in enumerate(header)}
    for name in ("full_name", "mobile", "outstanding", "due_on"):
        if name not in columns:
            fail("no column %s among %s" % (name, list(columns)))
    row = next(sheet.iter_rows(min_row=2, max_row=2))
    name, mobile = row[columns["full_name"]], row[columns["mobile"]]
    amount, due = row[columns["outstanding"]], row[columns["due_on"]]
    checks = [
        (name.data_type == "s" and name.value == EXPECTED_NAME, "name %r (%s)" % (name.value, name.data_type)),
        (mobile.data_type == "s" and mobile.value == "+918813008892", "mobile %r (%s)" % (mobile.value, mobile.data_type)),
        (amount.data_type == "n" and amount.value == 2500 and "₹" in amount.number_format,
         "amount %r (%s, %s)" % (amount.value, amount.data_type, amount.number_format)),
        (due.data_type == "d" and due.value == datetime.datetime(2026, 12, 20),
         "due date %r (%s)" % (due.value, due.data_type)),
    ]
    for ok, what in checks:
        if not ok:
            fail("the first row's " + what)
    print("workbook: %s: name %s (text), mobile %s (text), amount %s (number, %s), due %s (date); header bold, frozen at A2"
          % (sheet.title, name.value, mobile.value, amount.value, amount.number_format, due.value.date()))


if __name__ == "__main__":
    main()
