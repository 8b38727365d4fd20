/*
 * Wires the "Print labels…" button to a popup menu of four entries, each pairing a paper with
 * either printing or saving a PDF. Both paths start with labels(), which calls the Machines
 * callback at that moment and reports on the status line when no machine has a code. print then
 * opens a print dialog that paints only when it is accepted. savePdf asks _chooser for a path and
 * writes through saveLabelsPdf. say switches the status line between its caption and error styles.
 */
#include "features/labels/labels_button.h"

#include "core/panels/control_key.h"
#include "core/panels/save_file_dialog.h"
#include "core/panels/text_label.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>

#include <memory>

namespace kelbrook {

namespace {

// The system dialog is used when it is available; otherwise Qt's own non-native dialog is used.
// Either way a cancel yields an empty string, which savePdf treats as nothing to do.
QString chooseWithDialog(QWidget* parent, const QString& suggested)
{
    const QString title = QObject::tr("Save the labels");
    const QString filter = QObject::tr("PDF files (*.pdf)");
    if (!systemSaveDialogAvailable())
        return QFileDialog::getSaveFileName(parent, title, suggested, filter, nullptr,
                                            QFileDialog::DontUseNativeDialog);
    const std::optional<SaveFileAnswer> answer =
        askSaveFile(parent, {title, suggested, {filter}, QStringLiteral("pdf")});
    return answer ? answer->path : QString();
}

// The same name serves as the print job's document name and as the suggested PDF file name.
QString paperFileName(LabelPaper paper)
{
    return paper == LabelPaper::a4Sheet ? QObject::tr("Machine labels A4.pdf")
                                        : QObject::tr("Machine labels 50 x 25 mm.pdf");
}

} // namespace

// _chooser starts as chooseWithDialog; setPathChooser replaces it.
LabelsButton::LabelsButton(Machines machines, QWidget* parent)
    : QWidget(parent), _machines(std::move(machines)), _chooser(chooseWithDialog),
      _button(new QPushButton(materialIcon("qr_code"), tr("Print labels…"), this)), _menu(new QMenu(this)),
      _status(new TextLabel(this))
{
    setControlKey(_button, QStringLiteral("equipment_labels"), tr("Print labels…"));
    _button->setProperty(AppTheme::kKind, QStringLiteral("outlined"));
    // With autoDefault off, the button does not become a dialog's default button when it has
    // focus.
    _button->setAutoDefault(false);
    _button->setToolTip(tr("QR labels of the machines shown (Ctrl+F narrows them)"));
    _button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    _menu->setObjectName(QStringLiteral("labels_menu"));
    struct Entry {
        const char* key;
        QString label;
        LabelPaper paper;
        bool pdf;
    };
    const Entry entries[] = {
        {"labels_a4_print", tr("A4 sheet, 3 × 8: Print…"), LabelPaper::a4Sheet, false},
        {"labels_a4_pdf", tr("A4 sheet, 3 × 8: Save as PDF…"), LabelPaper::a4Sheet, true},
        {"labels_printer_print", tr("Label printer, 50 × 25 mm: Print…"), LabelPaper::labelPrinter, false},
        {"labels_printer_pdf", tr("Label printer, 50 × 25 mm: Save as PDF…"), LabelPaper::labelPrinter, true},
    };
    for (const Entry& e : entries) {
        QAction* action = _menu->addAction(e.label);
        action->setObjectName(QString::fromLatin1(e.key));
        // The paper is copied out of the entry so that each lambda captures a value rather than
        // the loop variable.
        const LabelPaper paper = e.paper;
        if (e.pdf)
            connect(action, &QAction::triggered, this, [this, paper] { savePdf(paper); });
        else
            connect(action, &QAction::triggered, this, [this, paper] { print(paper); });
    }
    setControlKey(_status, QStringLiteral("labels_status"));
    _status->setProperty(AppTheme::kKind, QStringLiteral("caption"));
    // The status may hold a file path or a system error string; plain text keeps either from being
    // read as markup.
    _status->setTextFormat(Qt::PlainText);
    _status->setWordWrap(true);
    _status->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(_button, 0, Qt::AlignLeft);
    layout->addWidget(_status, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The menu pops up at the button's bottom-left corner, just below it.
    connect(_button, &QPushButton::clicked, this,
            [this] { _menu->popup(_button->mapToGlobal(QPoint(0, _button->height()))); });
}

std::vector<MachineLabel> LabelsButton::labels()
{
    // A missing Machines callback counts as no machines shown, which leads to the error line.
    std::vector<MachineLabel> found = machineLabels(_machines ? _machines() : std::vector<ShopRecord>());
    if (found.empty())
        say(tr("No machine shown has a code to print."), true);
    return found;
}

void LabelsButton::print(LabelPaper paper)
{
    // The labels are read before the dialog opens, so the job prints the machines shown when the
    // menu was used.
    std::vector<MachineLabel> shown = labels();
    if (shown.empty())
        return;
    // The printer is shared with the accepted lambda, so it outlives this call for as long as the
    // dialog stays open. open() is non-modal, and WA_DeleteOnClose lets the dialog delete itself
    // when it closes.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(labelPageLayout(paper));
    printer->setDocName(paperFileName(paper));
    auto* dialog = new QPrintDialog(printer.get(), this);
    dialog->setObjectName(QStringLiteral("labels_print_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [printer, shown, paper] { printLabelsOn(shown, paper, *printer); });
    dialog->open();
}

void LabelsButton::savePdf(LabelPaper paper)
{
    const std::vector<MachineLabel> shown = labels();
    if (shown.empty())
        return;
    // The suggested path lies in the documents folder, or in the home folder when there is none,
    // for example ".../Machine labels A4.pdf".
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString path = _chooser ? _chooser(this, QDir(folder).filePath(paperFileName(paper))) : QString();
    if (path.isEmpty())
        return;
    const std::optional<QString> failure = saveLabelsPdf(shown, paper, path);
    // On success the %n plural form counts the labels, so three labels read "3 labels saved: "
    // followed by the native path. A failure is shown in the error style.
    say(failure
            ? *failure
            : tr("%n label(s) saved: %1", nullptr, static_cast<int>(shown.size())).arg(QDir::toNativeSeparators(path)),
        failure.has_value());
}

void LabelsButton::say(const QString& line, bool error)
{
    _status->setProperty(AppTheme::kKind, error ? QStringLiteral("error") : QStringLiteral("caption"));
    // Re-polishing makes the style sheet apply the changed kind property; without it the colour
    // would stay the previous one.
    _status->style()->unpolish(_status);
    _status->style()->polish(_status);
    _status->setText(line);
    _status->setAccessibleName(line);
    _status->show();
}

} // namespace kelbrook
