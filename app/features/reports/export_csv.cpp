#include "features/reports/export_csv.h"

#include "core/panels/control_key.h"
#include "core/panels/text_label.h"
#include "core/records/record_csv.h"
#include "core/text/file_name.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"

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
    return QFileDialog::getSaveFileName(parent, QObject::tr("Export CSV"), suggested,
                                        QObject::tr("CSV files (*.csv);;All files (*)"));
}

} // namespace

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
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    connect(_button, &QPushButton::clicked, this, &ExportCsvBar::_export);
}

bool ExportCsvBar::writeTo(const QString& path) const
{
    const std::string text = reportCsv(_figures, _rows);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void ExportCsvBar::_export()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested = folder.isEmpty() ? _fileName : QDir(folder).filePath(_fileName);
    const QString path = _chooser ? _chooser(this, suggested) : QString();
    if (path.isEmpty())
        return;
    const bool written = writeTo(path);
    const QString message =
        written ? tr("Saved to %1.").arg(QDir::toNativeSeparators(path)) : tr("The file could not be written.");
    _status->setProperty(AppTheme::kKind, written ? QStringLiteral("caption") : QStringLiteral("error"));
    _status->style()->unpolish(_status);
    _status->style()->polish(_status);
    _status->setText(message);
    _status->setAccessibleName(message);
    _status->show();
}

} // namespace kelbrook
