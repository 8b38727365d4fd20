/*
 * Turns machine records into labels and paints them onto any paged device, whether a printer or a
 * PDF. MachineLabel::of reads the code, name and QR text, and machineLabels keeps only labels with
 * something to encode. paintLabels places one label per page for the label printer or 3 × 8 per A4
 * page, each label being a QR square with the code and name beside it. QR modules come from
 * libqrencode when the program is built with it; otherwise qrModules returns an empty grid and
 * paintQr draws nothing. printLabelsOn and saveLabelsPdf share paintLabels and labelPageLayout.
 */
#include "features/labels/machine_labels.h"

#include "core/panels/printer_paper.h"
#include "core/text/utf8_text.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

#if KELBROOK_HAS_QRENCODE
#  include <qrencode.h>
#endif

namespace kelbrook {

namespace {

// Three columns by eight rows give 24 labels on each A4 page.
constexpr int sheetColumns = 3;
constexpr int sheetRows = 8;
// A blank margin four modules wide surrounds the code on every side.
constexpr int quietModules = 4;

// A free tr that uses "MachineLabels" as its translation context, since nothing here is a QObject.
QString tr(const char* text) { return QCoreApplication::translate("MachineLabels", text); }

// The value is trimmed; a missing or non-string member gives an empty string.
QString textMember(const ShopRecord& record, std::string_view key)
{
    const std::optional<Json> value = record.raw().member(key);
    if (!value || !value->is_string())
        return {};
    return QString::fromStdString(trimText(value->get_ref<const std::string&>()));
}

// The label's box in device pixels: where the n-th label of a page sits.
QRectF labelBox(LabelPaper paper, int n, const QPagedPaintDevice& device)
{
    // On A4, n fills left to right and then down: with 3 columns, n = 4 sits in column 1 of row 1.
    // The label printer uses the whole page.
    const QRectF page(0, 0, device.width(), device.height());
    if (paper == LabelPaper::labelPrinter)
        return page;
    const qreal w = page.width() / sheetColumns;
    const qreal h = page.height() / sheetRows;
    return QRectF((n % sheetColumns) * w, (n / sheetColumns) * h, w, h);
}

void paintQr(QPainter& painter, const QrModules& qr, const QRectF& square)
{
    // A width of 0 means there is no code, because there is no encoder or encoding failed, so
    // nothing is drawn.
    if (qr.width == 0)
        return;
    const int side = qr.width + 2 * quietModules;
    // Whole device pixels per module, so that every module is the same size and the scanner reads it.
    const qreal module = std::floor(square.width() / side);
    if (module < 1)
        return;
    const QPointF origin(square.left() + (square.width() - module * side) / 2 + module * quietModules,
                         square.top() + (square.height() - module * side) / 2 + module * quietModules);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < qr.width; ++y) {
        for (int x = 0; x < qr.width; ++x) {
            if (qr.at(x, y))
                painter.drawRect(QRectF(origin.x() + x * module, origin.y() + y * module, module, module));
        }
    }
    painter.restore();
}

// The text fitted to width: its font shrunk down to a floor, then cut with an ellipsis.
void paintFitted(QPainter& painter, const QRectF& box, const QString& text, QFont font, int flags)
{
    // The font shrinks in half-point steps while the size is still above 60% of the start, so a
    // 14-point code can end at 8 points before it is elided.
    const qreal floor = font.pointSizeF() * 0.6;
    while (QFontMetricsF(font, painter.device()).horizontalAdvance(text) > box.width() && font.pointSizeF() > floor)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    painter.setFont(font);
    const QString shown = QFontMetricsF(font, painter.device()).elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, flags, shown);
}

void paintLabel(QPainter& painter, const MachineLabel& label, const QRectF& box, qreal pixelsPerMm)
{
    // On a 50 × 25 mm label, the 2.5 mm padding leaves a 45 × 20 mm inner box. The QR square is 20
    // mm, leaving 23.75 mm of text width.
    const qreal pad = 2.5 * pixelsPerMm;
    const QRectF inner = box.adjusted(pad, pad, -pad, -pad);
    const qreal side = inner.height();
    paintQr(painter, qrModules(label.qrText), QRectF(inner.left(), inner.top(), side, side));
    const QRectF textArea(inner.left() + side + pad / 2, inner.top(), inner.width() - side - pad / 2, inner.height());
    // The function stops after the QR when no width is left for the text.
    if (textArea.width() <= 0)
        return;
    painter.setPen(Qt::black);
    QFont codeFont(QStringLiteral("DejaVu Sans"));
    codeFont.setBold(true);
    // An A4 cell is about 37 mm tall (297 / 8), so it takes the larger sizes; a 25 mm printer
    // label takes the smaller ones.
    codeFont.setPointSizeF(box.height() / pixelsPerMm > 30 ? 14 : 11);
    const QRectF codeBox(textArea.left(), textArea.top(), textArea.width(), textArea.height() * 0.45);
    paintFitted(painter, codeBox, label.code, codeFont, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine);
    QFont nameFont(QStringLiteral("DejaVu Sans"));
    nameFont.setPointSizeF(box.height() / pixelsPerMm > 30 ? 8.5 : 7);
    const QRectF nameBox(textArea.left(), codeBox.bottom() + pad / 3, textArea.width(),
                         textArea.bottom() - codeBox.bottom() - pad / 3);
    painter.setFont(nameFont);
    // The name may take two lines under the code; beyond that it is cut.
    const QFontMetricsF metrics(nameFont, painter.device());
    // Eliding at twice the width, less one average character, keeps slack for where the word wrap
    // breaks.
    const QString name =
        metrics.elidedText(label.name, Qt::ElideRight, nameBox.width() * 2 - metrics.averageCharWidth());
    painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, name);
}

} // namespace

std::optional<MachineLabel> MachineLabel::of(const ShopRecord& machine)
{
    MachineLabel label;
    label.code = textMember(machine, "code");
    label.name = textMember(machine, "name");
    label.qrText = textMember(machine, "qr_text");
    // The QR text falls back to the code. The label is dropped only when both are empty; an empty
    // name is kept.
    if (label.qrText.isEmpty())
        label.qrText = label.code;
    if (label.qrText.isEmpty())
        return std::nullopt;
    return label;
}

std::vector<MachineLabel> machineLabels(const std::vector<ShopRecord>& machines)
{
    std::vector<MachineLabel> labels;
    for (const ShopRecord& machine : machines)
        if (std::optional<MachineLabel> label = MachineLabel::of(machine))
            labels.push_back(std::move(*label));
    return labels;
}

QPageLayout labelPageLayout(LabelPaper paper)
{
    // The custom size is an exact 50 × 25 mm. Zero margins on both layouts let labelBox's device
    // coordinates cover the whole page.
    if (paper == LabelPaper::labelPrinter) {
        const QPageSize size(QSizeF(50, 25), QPageSize::Millimeter, QStringLiteral("Label 50 x 25 mm"),
                             QPageSize::ExactMatch);
        return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

#if KELBROOK_HAS_QRENCODE

bool qrCodesAvailable() { return true; }

namespace {

// The code of a UTF-8 text in byte mode. A text beyond ASCII is marked as UTF-8 (ECI 26), so that a
// scanner does not read its bytes in another character set.
QRcode* encodeUtf8(const QByteArray& utf8)
{
    // Version 0 lets the library pick the smallest code that fits, at error correction level M.
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.constData());
    const int size = static_cast<int>(utf8.size());
    const bool ascii =
        std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return QRcode_encodeData(size, bytes, 0, QR_ECLEVEL_M);
    // The input is freed on every path after it is created. A null result makes qrModules return
    // an empty grid.
    QRinput* input = QRinput_new2(0, QR_ECLEVEL_M);
    if (!input)
        return nullptr;
    QRcode* code = nullptr;
    if (QRinput_appendECIheader(input, 26) == 0 && QRinput_append(input, QR_MODE_8, size, bytes) == 0)
        code = QRcode_encodeInput(input);
    QRinput_free(input);
    return code;
}

} // namespace

QrModules qrModules(const QString& text)
{
    QrModules out;
    QRcode* code = encodeUtf8(text.toUtf8());
    if (!code)
        return out;
    out.width = code->width;
    // Row-major, width × width entries. Bit 0 of each libqrencode byte marks a dark module.
    out.dark.resize(static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width));
    for (std::size_t i = 0; i < out.dark.size(); ++i)
        out.dark[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return out;
}

#else

bool qrCodesAvailable() { return false; }

QrModules qrModules(const QString&) { return {}; }

#endif

// When the device cannot begin painting, nothing is drawn and nothing is reported.
void paintLabels(const std::vector<MachineLabel>& labels, LabelPaper paper, QPagedPaintDevice& device)
{
    QPainter painter;
    if (!painter.begin(&device))
        return;
    // Antialiasing is off so that module squares keep hard edges for the scanner.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const qreal pixelsPerMm = device.logicalDpiX() / 25.4;
    const int perPage = paper == LabelPaper::labelPrinter ? 1 : sheetColumns * sheetRows;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const int n = static_cast<int>(i % static_cast<std::size_t>(perPage));
        // A new page starts before each label that opens a page: before the 25th label on A4, and
        // before every label after the first on the label printer.
        if (i > 0 && n == 0)
            device.newPage();
        paintLabel(painter, labels[i], labelBox(paper, n, device), pixelsPerMm);
    }
    painter.end();
}

void printLabelsOn(const std::vector<MachineLabel>& labels, LabelPaper paper, QPrinter& printer)
{
    // The paper is set on the printer before painting, so the layout matches the labelBox
    // geometry.
    usePrinterPaper(printer, labelPageLayout(paper));
    paintLabels(labels, paper, printer);
}

std::optional<QString> saveLabelsPdf(const std::vector<MachineLabel>& labels, LabelPaper paper, const QString& path)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves any existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return tr("The labels could not be saved: %1").arg(file.errorString());
    {
        // The writer is scoped so that it is destroyed before commit; the PDF is drawn at 600 dpi,
        // about 23.6 pixels per millimetre.
        QPdfWriter writer(&file);
        writer.setResolution(600);
        writer.setPageLayout(labelPageLayout(paper));
        writer.setTitle(tr("Machine labels"));
        paintLabels(labels, paper, writer);
    }
    if (!file.commit())
        return tr("The labels could not be saved: %1").arg(file.errorString());
    return std::nullopt;
}

} // namespace kelbrook
