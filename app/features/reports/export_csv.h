#pragma once

#include "core/json/json_value.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace kelbrook {

// "Export CSV" ("export_csv") writes rows, after a report's figures when it has any (reportCsv), to a file the user chooses, and a line beside
// it ("export_status") says where they went or that the file could not be written. The file is
// replaced only once the whole text has been written (nothing half-written is left behind); choosing
// no file does nothing.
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
    void setRows(std::vector<Json> rows) { _rows = std::move(rows); }
    // A report's figures (an object), written before the rows.
    void setFigures(Json figures) { _figures = std::move(figures); }

    // Writes the rows to path; false (and nothing replaced) when the file cannot be written.
    bool writeTo(const QString& path) const;

private:
    void _export();

    std::vector<Json> _rows;
    Json _figures;
    QString _fileName;
    PathChooser _chooser;
    QPushButton* _button;
    QLabel* _status;
};

} // namespace kelbrook
