/*
 * Builds the export bar: a CSV button, an Excel button when excelExportAvailable() allows it, and
 * a status caption hidden until the first export. A click asks _chooser for a path, suggesting the
 * bar's safe file name in the user's documents folder. It then writes the rows and figures through
 * writeTo or writeExcelTo and hands the outcome to _report, which restyles and fills the caption.
 * Both writes end in a QSaveFile commit, so a failed export leaves an existing file as it was. An
 * empty path from the chooser ends the click with nothing written or shown.
 */
#include "features/reports/export_csv.h"

#include "core/panels/control_key.h"
#include "core/panels/save_file_dialog.h"
#include "core/panels/text_label.h"
#include "core/records/record_csv.h"
#include "core/text/file_name.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/reports/export_excel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStyle>

namespace kelbrook {

namespace {

// The file's name: the text made safe, then ".csv".
QString csvFileName(const QString& name)
{
    return QString::fromStdString(fileNameFromText(name.toStdString(), ".csv", "export"));
}

QString chooseWithDialog(QWidget* parent, const QString& suggested)
{
    // The suggested name's extension picks the title, the filters and the default suffix, so the
    // Excel export can reuse this chooser just by passing a name ending in .xlsx.
    const bool excel = suggested.endsWith(QStringLiteral(".xlsx"));
    const QString title = excel ? QObject::tr("Export Excel") : QObject::tr("Export CSV");
    const QString filters = excel ? QObject::tr("Excel workbooks (*.xlsx);;All files (*)")
                                  : QObject::tr("CSV files (*.csv);;All files (*)");
    // Without the system save dialog, Qt's own dialog is used; cancelling it gives an empty
    // string, which the callers treat as no choice.
    if (!systemSaveDialogAvailable())
        return QFileDialog::getSaveFileName(parent, title, suggested, filters);
    // askSaveFile takes the filters as a list, so the Qt filter string is split at its ";;"
    // separators: "CSV files (*.csv);;All files (*)" becomes two entries. No answer maps to an
    // empty path.
    const std::optional<SaveFileAnswer> answer =
        askSaveFile(parent, {title, suggested, filters.split(QStringLiteral(";;")),
                             excel ? QStringLiteral("xlsx") : QStringLiteral("csv")});
    return answer ? answer->path : QString();
}

// The suggested name of the workbook: the CSV file's with ".xlsx" for ".csv".
QString excelName(const QString& csvName)
{
    // The test ignores case, so "Sales.CSV" gives "Sales.xlsx"; a name without .csv just gains the
    // extension, so "rows" gives "rows.xlsx".
    const QString stem = csvName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? csvName.chopped(4) : csvName;
    return stem + QStringLiteral(".xlsx");
}

QString suggestedPath(const QString& name)
{
    // When no documents folder is known, the bare name is suggested and the dialog picks the
    // folder.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

} // namespace

// The name is made safe once, here; both exports derive their suggested names from _fileName.
ExportCsvBar::ExportCsvBar(std::vector<Json> rows, const QString& name, QWidget* parent)
    : QWidget(parent), _rows(std::move(rows)), _fileName(csvFileName(name)), _chooser(chooseWithDialog),
      _button(new QPushButton(tr("Export CSV"), this)), _status(new TextLabel(this))
{
    setControlKey(_button, QStringLiteral("export_csv"), tr("Export CSV"));
    _button->setProperty(AppTheme::kKind, QStringLiteral("outlined"));
    _button->setIcon(materialIcon("download"));
    _button->setAutoDefault(false);
    setControlKey(_status, QStringLiteral("export_status"));
    _status->setProperty(AppTheme::kKind, QStringLiteral("caption"));
    _status->setWordWrap(true);
    _status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _status->hide();
    _button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(_status, 1);
    layout->addWidget(_button, 0, Qt::AlignRight);
    // The Excel button is created only in builds that can write workbooks; otherwise _excelButton
    // stays null and nothing else reads it.
    if (excelExportAvailable()) {
        _excelButton = new QPushButton(tr("Export Excel"), this);
        setControlKey(_excelButton, QStringLiteral("export_excel"), tr("Export Excel"));
        _excelButton->setProperty(AppTheme::kKind, QStringLiteral("outlined"));
        _excelButton->setIcon(materialIcon("table_view"));
        _excelButton->setAutoDefault(false);
        _excelButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        layout->addWidget(_excelButton, 0, Qt::AlignRight);
        connect(_excelButton, &QPushButton::clicked, this, &ExportCsvBar::_exportExcel);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    connect(_button, &QPushButton::clicked, this, &ExportCsvBar::_export);
}

bool ExportCsvBar::writeTo(const QString& path) const
{
    // The whole text is built before the file is opened, so the write below can be checked against
    // its full length.
    const std::string text = reportCsv(_figures, _rows);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write cancels the save file, leaving the file at path untouched.
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return false;
    }
    // Only commit puts the finished file at path; until then any old file stays as it was.
    return file.commit();
}

std::optional<QString> ExportCsvBar::writeExcelTo(const QString& path) const
{
    // The sheet is named after the file's stem: excelName swaps the extension for .xlsx, and
    // chopping five characters removes it again, so "sales.csv" gives "sales".
    const QString sheet = excelName(_fileName).chopped(5);
    return writeRecordsXlsx(path, _figures, _rows, sheet);
}

void ExportCsvBar::_export()
{
    // With no chooser set, the path is empty and the click does nothing.
    const QString path = _chooser ? _chooser(this, suggestedPath(_fileName)) : QString();
    if (path.isEmpty())
        return;
    const bool written = writeTo(path);
    _report(written,
            written ? tr("Saved to %1.").arg(QDir::toNativeSeparators(path)) : tr("The file could not be written."));
}

void ExportCsvBar::_exportExcel()
{
    const QString path = _chooser ? _chooser(this, suggestedPath(excelName(_fileName))) : QString();
    if (path.isEmpty())
        return;
    const std::optional<QString> failure = writeExcelTo(path);
    // writeRecordsXlsx supplies its own failure line, shown as given; on success the path is shown
    // with the platform's separators.
    _report(!failure, failure ? *failure : tr("Saved to %1.").arg(QDir::toNativeSeparators(path)));
}

void ExportCsvBar::_report(bool written, const QString& message)
{
    // The style sheet keys on the kind property, so the label is unpolished and polished again to
    // take the caption or error look after the property changes.
    _status->setProperty(AppTheme::kKind, written ? QStringLiteral("caption") : QStringLiteral("error"));
    _status->style()->unpolish(_status);
    _status->style()->polish(_status);
    _status->setText(message);
    _status->setAccessibleName(message);
    _status->show();
}

} // namespace kelbrook
