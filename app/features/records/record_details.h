#pragma once

#include "core/records/shop_record.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace kelbrook {

// Opens the details sheet of one record: a modal sheet rising from the bottom edge of the window that
// holds context, drawn inside that window over a dimmed page. It shows the record's title and one row
// per detail line (the label in a 140-wide column, the value wrapping beside it), scrolling when they
// do not fit. It closes on a click outside it, Esc, the back button or key (Alt+Left), or dragging
// its handle down; the focus then goes back to where it was (the card it was opened from). Completes
// when the sheet has closed, also when the window goes first.
//
// Under the details, with the container of the window's navigator: a rental not yet back has the
// WhatsApp reminder and "Copy message"; a customer or a machine lists its rentals, each opening its
// own sheet above this one.
QCoro::Task<void> showRecordDetails(QWidget* context, ShopRecord record);

} // namespace kelbrook
