#pragma once

#include <QPageLayout>

class QPrinter;

namespace kelbrook {

// The paper a job goes on once its printer is picked (after the print dialog's Print): the wanted
// layout when the printer takes its size (or takes custom sizes that large), else the printer's
// own default paper, so that A4 set up for an office printer does not go to a receipt roll. The
// dialog of some systems leaves the page at the earlier printer's paper, or at A4, when the printer
// changes; this puts the wanted one back where the printer can take it.
void usePrinterPaper(QPrinter& printer, const QPageLayout& wanted);

} // namespace kelbrook
