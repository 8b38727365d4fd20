/*
 * Fits a print job's page to its chosen printer: takes checks a size against the printer's listed
 * sizes and, failing that, against its largest custom paper, and usePrinterPaper applies the
 * wanted layout, keeps the current paper, or falls back to the printer's default.
 */
#include "core/panels/printer_paper.h"

#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

namespace kelbrook {

namespace {

bool takes(const QPrinterInfo& printer, const QPageSize& size)
{
    const QList<QPageSize> sizes = printer.supportedPageSizes();
    // Compared by equivalence, so two names for the same size match.
    if (std::any_of(sizes.begin(), sizes.end(), [&](const QPageSize& s) { return s.isEquivalentTo(size); }))
        return true;
    if (!printer.supportsCustomPageSizes())
        return false;
    const QSizeF wanted = size.size(QPageSize::Point);
    const QSizeF largest = printer.maximumPhysicalPageSize().size(QPageSize::Point);
    // Half a point of slack absorbs rounding between units.
    return wanted.width() <= largest.width() + 0.5 && wanted.height() <= largest.height() + 0.5;
}

} // namespace

void usePrinterPaper(QPrinter& printer, const QPageLayout& wanted)
{
    const QPrinterInfo info(printer);
    if (info.isNull() || info.supportedPageSizes().isEmpty())
        return; // nothing known of the printer's paper: as it is
    if (takes(info, wanted.pageSize())) {
        // The layout is set only when size or orientation differ.
        if (!printer.pageLayout().pageSize().isEquivalentTo(wanted.pageSize())
            || printer.pageLayout().orientation() != wanted.orientation())
            printer.setPageLayout(wanted);
        return;
    }
    if (takes(info, printer.pageLayout().pageSize()))
        return; // the dialog's paper, which the printer takes
    // Neither fits: the printer's own default paper.
    printer.setPageSize(info.defaultPageSize());
}

} // namespace kelbrook
