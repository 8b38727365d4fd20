/*
 * Turns JSON rows, and optionally a report's figures, into an .xlsx workbook with libxlsxwriter;
 * builds without that library just return a message. writeRecordsXlsx builds the workbook in a
 * temporary folder and adds four cell formats. It writes a "Figures" sheet when the figures are a
 * non-empty object, then the rows' sheet, both through writeTable. Only after workbook_close
 * succeeds is the file copied to path through QSaveFile. writeTable takes its columns from
 * recordColumns and sends each present value to writeCell, which picks the cell type from the JSON
 * type. The first library error stops the writing, and each failure returns the same translated
 * line.
 */
#include "features/reports/export_excel.h"

#include <QCoreApplication>

#if KELBROOK_HAS_XLSX

#  include "core/records/record_csv.h"
#  include "core/records/shop_record.h"

#  include <QDate>
#  include <QDateTime>
#  include <QFile>
#  include <QSaveFile>
#  include <QTemporaryDir>

#  include <xlsxwriter.h>

#  include <cmath>
#  include <string>
#  include <string_view>

#endif

namespace kelbrook {

namespace {

// Defined outside the XLSX guard, so the fallback message is translated too, in the "ExportExcel"
// context.
QString tr(const char* text) { return QCoreApplication::translate("ExportExcel", text); }

} // namespace

#if KELBROOK_HAS_XLSX

namespace {

constexpr std::size_t maxCellBytes = 32767; // Excel's limit is in characters; bytes are never fewer
// The number of rows a sheet holds, header included; writeTable fails once the row index reaches
// it.
constexpr lxw_row_t maxRows = 1048576;
constexpr double exactLimit = 9007199254740992.0; // 2^53

// At least one character must come before the suffix: "rent_paise" is a money key, "_paise" alone
// is not.
bool isMoneyKey(std::string_view key) { return key.size() > 6 && key.ends_with("_paise"); }

// A UTF-8 text cut to at most limit bytes, never inside a character.
std::string cutToFit(std::string text)
{
    if (text.size() <= maxCellBytes)
        return text;
    std::size_t end = maxCellBytes;
    // UTF-8 continuation bytes have the form 10xxxxxx. Stepping back past them stops on a
    // character's first byte, which resize drops, so the last kept character is whole. For
    // example, if byte 32767 is the second byte of a two-byte character, end becomes 32766 and
    // 32766 bytes are kept.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

// The sheet name Excel accepts: at most 31 characters, none of []:*?/\ and not empty.
std::string sheetNameOf(const QString& name)
{
    QString clean;
    for (const QChar c : name)
        clean += QStringLiteral("[]:*?/\\").contains(c) ? QChar(u'-') : c;
    clean = clean.trimmed().left(31);
    // A quote at either end turns every quote into a hyphen: "'Q1'" becomes "-Q1-".
    if (clean.startsWith(u'\'') || clean.endsWith(u'\''))
        clean.replace(u'\'', u'-');
    // A name that is empty after trimming, such as "   ", becomes "Rows".
    if (clean.isEmpty())
        clean = QStringLiteral("Rows");
    return clean.toStdString();
}

// The formats belong to the workbook and are freed with it. Only the header, money, date and
// date-time cells use them; every other cell is written with a null format.
struct Formats {
    lxw_format* header;
    lxw_format* rupees;
    lxw_format* date;
    lxw_format* dateTime;
};

// An ISO date ("2026-12-18") or time ("2026-12-12T10:20:00Z", "2026-12-12T10:20:00+05:30") as a
// spreadsheet date, the time read as written; nothing for any other text.
std::optional<lxw_datetime> isoDateTime(const std::string& text, bool& withTime)
{
    // Length decides the form: exactly ten characters are tried as a date, more than ten as a date
    // and time. Shorter texts fail the length check below.
    withTime = text.size() > 10;
    const QString value = QString::fromStdString(text);
    if (!withTime) {
        const QDate date = QDate::fromString(value, Qt::ISODate);
        if (text.size() != 10 || !date.isValid())
            return std::nullopt;
        return lxw_datetime{date.year(), date.month(), date.day(), 0, 0, 0};
    }
    // Only "T" or a space may join the date and the time, so other texts longer than ten
    // characters stay text even if they start with a date.
    if (text[10] != 'T' && text[10] != ' ')
        return std::nullopt;
    // The full parse only validates the text, zone included. Its value is not used, so the zone
    // never moves the time: "2026-12-12T10:20:00+05:30" gives 10:20.
    const QDateTime at = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    // The wall-clock time as written, whatever zone the text names.
    const QDate date = QDate::fromString(value.left(10), Qt::ISODate);
    // mid(11, 8) takes hh:mm:ss, so fractions of a second are dropped. Date-times before 1900 stay
    // text.
    const QTime time = QTime::fromString(value.mid(11, 8), Qt::ISODate);
    if (!date.isValid() || !time.isValid() || date.year() < 1900)
        return std::nullopt;
    return lxw_datetime{date.year(), date.month(),  date.day(),
                        time.hour(), time.minute(), static_cast<double>(time.second())};
}

lxw_error writeText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const std::string& text, const Formats& f)
{
    bool withTime = false;
    // A matching text becomes a date cell, with the date-time format when it had a time; anything
    // else is written as text cut to the cell limit.
    if (const std::optional<lxw_datetime> at = isoDateTime(text, withTime)) {
        lxw_datetime value = *at;
        return worksheet_write_datetime(sheet, row, col, &value, withTime ? f.dateTime : f.date);
    }
    return worksheet_write_string(sheet, row, col, cutToFit(text).c_str(), nullptr);
}

lxw_error writeNumber(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const RecordColumn& column, const Json& value,
                      const Formats& f)
{
    if (isMoneyKey(column.key)) {
        // Whole paise (cut toward zero) as rupees.
        const double paise = value.is_number_float() ? std::trunc(value.get<double>()) : value.get<double>();
        if (!std::isfinite(paise))
            return worksheet_write_string(sheet, row, col, plainText(value).c_str(), nullptr);
        return worksheet_write_number(sheet, row, col, paise / 100.0, f.rupees);
    }
    const double number = value.get<double>();
    // Integers at or beyond 2^53 are written as the text of their digits, so 9007199254740993
    // keeps its last digit. Finite floats stay numbers at any size.
    if (!std::isfinite(number) || (!value.is_number_float() && std::abs(number) >= exactLimit))
        return worksheet_write_string(sheet, row, col, plainText(value).c_str(), nullptr);
    return worksheet_write_number(sheet, row, col, number, nullptr);
}

lxw_error writeCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const RecordColumn& column, const Json& value,
                    const Formats& f)
{
    // A null leaves the cell empty, and the row is still counted.
    if (value.is_null())
        return LXW_NO_ERROR;
    if (value.is_boolean())
        return worksheet_write_boolean(sheet, row, col, value.get<bool>(), nullptr);
    if (value.is_number())
        return writeNumber(sheet, row, col, column, value, f);
    if (value.is_string())
        return writeText(sheet, row, col, value.get<std::string>(), f);
    // Objects and arrays are written as their plainText, cut to the cell limit.
    return worksheet_write_string(sheet, row, col, cutToFit(plainText(value)).c_str(), nullptr);
}

// One sheet: the header row (bold, frozen) and a row per object row.
lxw_error writeTable(lxw_workbook* book, const std::string& name, const std::vector<Json>& rows, const Formats& f)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, name.c_str());
    if (!sheet)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    // The columns come from all the rows together; each value is written under the index of its
    // key's column.
    const std::vector<RecordColumn> columns = recordColumns(rows);
    if (columns.size() > LXW_COL_MAX)
        return LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
    for (lxw_col_t c = 0; c < columns.size(); ++c) {
        if (const lxw_error e = worksheet_write_string(sheet, 0, c, cutToFit(columns[c].header).c_str(), f.header))
            return e;
        // Every column is set 16 wide.
        worksheet_set_column(sheet, c, c, 16, nullptr);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    lxw_row_t row = 1;
    for (const Json& object : rows) {
        // Non-object rows are skipped without using up a row, so no blank rows appear.
        if (!object.is_object())
            continue;
        // The check comes before writing, so the last usable index is maxRows - 1; one object row
        // past that fails the whole export.
        if (row >= maxRows)
            return LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
        for (lxw_col_t c = 0; c < columns.size(); ++c) {
            // A row without a column's key leaves that cell empty.
            const auto found = object.find(columns[c].key);
            if (found == object.end())
                continue;
            if (const lxw_error e = writeCell(sheet, row, c, columns[c], *found, f))
                return e;
        }
        ++row;
    }
    return LXW_NO_ERROR;
}

} // namespace

bool excelExportAvailable() { return true; }

std::optional<QString> writeRecordsXlsx(const QString& path, const Json& figures, const std::vector<Json>& rows,
                                        const QString& sheetName)
{
    const QString failed = tr("The file could not be written.");
    // The workbook is made in a folder of its own, then put in place whole.
    QTemporaryDir work;
    if (!work.isValid())
        return failed;
    // The library writes to a file inside the temporary folder and keeps its scratch files in the
    // same folder, so both are removed when work goes out of scope.
    const QByteArray made = QFile::encodeName(work.filePath(QStringLiteral("export.xlsx")));
    const QByteArray tmp = QFile::encodeName(work.path());
    lxw_workbook_options options{};
    options.tmpdir = const_cast<char*>(tmp.constData());
    lxw_workbook* book = workbook_new_opt(made.constData(), &options);
    if (!book)
        return failed;
    Formats f{};
    f.header = workbook_add_format(book);
    format_set_bold(f.header);
    f.rupees = workbook_add_format(book);
    format_set_num_format(f.rupees, "\"\u20B9\"#,##0.00;-\"\u20B9\"#,##0.00");
    f.date = workbook_add_format(book);
    format_set_num_format(f.date, "dd/mm/yyyy");
    f.dateTime = workbook_add_format(book);
    format_set_num_format(f.dateTime, "dd/mm/yyyy hh:mm");

    lxw_error error = LXW_NO_ERROR;
    // The figures get a sheet of their own, as one row, only when they are a non-empty object.
    if (figures.is_object() && !figures.empty())
        error = writeTable(book, "Figures", {figures}, f);
    std::string name = sheetNameOf(sheetName);
    // A rows' sheet called "Figures" would clash with the figures sheet, so it is renamed "Rows"
    // even when there are no figures.
    if (name == "Figures")
        name = "Rows";
    // If the figures sheet fails, the rows are skipped, but the workbook is still closed below.
    if (!error)
        error = writeTable(book, name, rows, f);
    const lxw_error closed = workbook_close(book); // frees the workbook in every case
    // Either error returns before path is touched.
    if (error || closed)
        return failed;

    // The finished workbook is read back whole and written through QSaveFile, so path is replaced
    // only at commit.
    QFile written(QFile::decodeName(made));
    if (!written.open(QIODevice::ReadOnly))
        return failed;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed;
    const QByteArray bytes = written.readAll();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return failed;
    }
    return file.commit() ? std::nullopt : std::optional<QString>(failed);
}

#else

// Without the library, ExportCsvBar shows no Excel button, and writeRecordsXlsx returns only its
// message.
bool excelExportAvailable() { return false; }

std::optional<QString> writeRecordsXlsx(const QString&, const Json&, const std::vector<Json>&, const QString&)
{
    return tr("Excel files cannot be written by this build of the program.");
}

#endif

} // namespace kelbrook
