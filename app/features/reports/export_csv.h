#pragma once

#include "core/json/json_value.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace kelbrook {

// "Export CSV" ("export_csv") writes rows, after a report's figures when it has any (reportCsv), to a file the user chooses, and a line beside
// it ("export_status") says where they went or that the file could not be written. The file is
// replaced only once the whole text has been written (nothing half-written is left behind); choosing
// no file does nothing. Beside it, in builds that can write them, "Export Excel" ("export_excel")
// writes the same figures and rows as an Excel workbook (writeRecordsXlsx) the same way.
class ExportCsvBar : public QWidget {
    Q_OBJECT

public:
    // Asks for the file to write, suggesting a path; an empty answer cancels.
    using PathChooser = std::function<QString(QWidget* parent, const QString& suggested)>;

    // name: what the suggested file is called, without a folder or extension, e.g. "Revenue by
    // week"; it is made safe (fileNameFromText) and ".csv" is added.
    ExportCsvBar(std::vector<Json> rows, const QString& name, QWidget* parent = nullptr);

    // The file dialog by default; tests give their own.
    void setPathChooser(PathChooser chooser) { _chooser = std::move(chooser); }
    // A report's figures (an object), written before the rows.
    void setFigures(Json figures) { _figures = std::move(figures); }

    // Writes the rows to path; false (and nothing replaced) when the file cannot be written.
    bool writeTo(const QString& path) const;
    // Writes the workbook to path; the line to show when it cannot be written, else nothing.
    std::optional<QString> writeExcelTo(const QString& path) const;

private:
    void _export();
    void _exportExcel();
    void _report(bool written, const QString& message);

    std::vector<Json> _rows;
    Json _figures;
    QString _fileName;
    PathChooser _chooser;
    QPushButton* _button;
    QPushButton* _excelButton = nullptr;
    QLabel* _status;
};

} // namespace kelbrook
