#pragma once

#include "core/records/shop_record.h"

#include <QString>

#include <optional>
#include <vector>

class QPagedPaintDevice;
class QPageLayout;
class QPrinter;

namespace kelbrook {

// What one machine's label shows: its QR code (of the text the Scan page looks up), its code in large
// type and its name.
struct MachineLabel {
    QString qrText; // the machine's "qr_text", else its "code"
    QString code;
    QString name;

    // The label of an equipment record; nothing for one with neither a QR text nor a code.
    static std::optional<MachineLabel> of(const ShopRecord& machine);
};

// The labels of the machines, in order, leaving out those that cannot have one.
std::vector<MachineLabel> machineLabels(const std::vector<ShopRecord>& machines);

// The papers labels are laid out on: A4 sheets of 3 × 8 labels (70 × 37 mm each, no margin), or one
// 50 × 25 mm label a page for a label printer.
enum class LabelPaper { a4Sheet, labelPrinter };

// The page layout of a paper (portrait A4, or 50 × 25 mm landscape), without margins.
QPageLayout labelPageLayout(LabelPaper paper);

// Whether QR codes can be made by this build (it is built with the QR code library).
bool qrCodesAvailable();

// The modules of the QR code of a text (UTF-8, byte mode, error correction level M), row by row, and
// the width of its side; empty when the text cannot be encoded.
struct QrModules {
    int width = 0;
    std::vector<bool> dark; // width × width, row by row
    bool at(int x, int y) const { return dark[static_cast<std::size_t>(y * width + x)]; }
};
QrModules qrModules(const QString& text);

// Lays the labels out on the device's pages (a PDF writer or a printer set to the paper's layout).
// The QR codes keep a quiet zone of four modules; a code or a name too long for its label is cut
// with an ellipsis.
void paintLabels(const std::vector<MachineLabel>& labels, LabelPaper paper, QPagedPaintDevice& device);

// What the print dialog's Print runs: the labels on the printer picked, on their own paper when the
// printer takes it (the dialog may leave another), else on the printer's.
void printLabelsOn(const std::vector<MachineLabel>& labels, LabelPaper paper, QPrinter& printer);

// Writes the labels as a PDF to path, replacing the file only once it is complete. Gives the line to
// show when it could not be written, else nothing.
std::optional<QString> saveLabelsPdf(const std::vector<MachineLabel>& labels, LabelPaper paper, const QString& path);

} // namespace kelbrook
