#pragma once

#include "core/records/shop_record.h"
#include "features/labels/machine_labels.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;

namespace kelbrook {

// "Print labels…" ("equipment_labels"): a menu of the papers ("labels_a4_print", "labels_a4_pdf",
// "labels_printer_print", "labels_printer_pdf": an A4 sheet of 3 × 8 or one 50 × 25 mm label a page,
// printed or saved as PDF) for the labels of the machines the page shows (all of them, or those its
// filter keeps). The line beside it ("labels_status") says where the PDF went, why it could not be
// written, or that no machine shown has a code.
class LabelsButton : public QWidget {
    Q_OBJECT

public:
    // The machines to label, asked for when the menu is used.
    using Machines = std::function<std::vector<ShopRecord>()>;
    // Asks for the PDF file to write, suggesting a path; an empty answer cancels. The file dialog by
    // default; tests give their own.
    using PathChooser = std::function<QString(QWidget* parent, const QString& suggested)>;

    LabelsButton(Machines machines, QWidget* parent = nullptr);

    void setPathChooser(PathChooser chooser) { _chooser = std::move(chooser); }

private:
    void print(LabelPaper paper);
    void savePdf(LabelPaper paper);
    // The labels of the machines shown; says so and gives none when there are none.
    std::vector<MachineLabel> labels();
    void say(const QString& line, bool error);

    Machines _machines;
    PathChooser _chooser;
    QPushButton* _button;
    QMenu* _menu;
    QLabel* _status;
};

} // namespace kelbrook
