/*
 * Shows rentals as two-line cards in a QStandardItemModel drawn by RecordCardDelegate. setRentals
 * keeps the records and rebuilds one item per rental in the same order, so a row number indexes
 * _rentals directly. Clicks and the Return, Enter and Space keys all go through openRow to
 * showRecordDetails.
 */
#include "features/records/rental_rows_view.h"

#include "core/panels/control_key.h"
#include "core/records/rental_parties.h"
#include "core/records/rental_reminder.h"
#include "core/text/qt_text.h"
#include "features/records/record_card_delegate.h"
#include "features/records/record_details.h"

#include <QKeyEvent>
#include <QStandardItemModel>

namespace kelbrook {

namespace {

QString dayMonthYear(const std::string& iso)
{
    // Reads fixed positions of a yyyy-MM-dd text: "2026-12-18" gives "18/12/2026".
    return toQString(iso.substr(8, 2)) + u'/' + toQString(iso.substr(5, 2)) + u'/' + toQString(iso.substr(0, 4));
}

} // namespace

RentalRowsView::RentalRowsView(QString keyPrefix, QWidget* parent)
    : QListView(parent), _keyPrefix(std::move(keyPrefix)), _model(new QStandardItemModel(this))
{
    setItemDelegate(new RecordCardDelegate(this));
    setModel(_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) { openRow(index.row()); });
}

QString RentalRowsView::statusAndDueLine(const ShopRecord& rental)
{
    const Json raw = rental.raw().value();
    const RentalParties parties = rentalParties(raw);
    QStringList parts;
    // Each part is added only when present, so the join gives "ACTIVE · Due 18/12/2026", either
    // part alone, or an empty line.
    if (!parties.status.empty())
        parts << toQString(parties.status);
    const std::string due = rentalDueDate(raw);
    if (!due.empty())
        parts << tr("Due %1").arg(dayMonthYear(due));
    return parts.join(QStringLiteral(" \u00B7 "));
}

void RentalRowsView::setRentals(std::vector<ShopRecord> rentals)
{
    _rentals = std::move(rentals);
    _model->clear();
    for (const ShopRecord& rental : _rentals) {
        const RentalParties parties = rentalParties(rental);
        QString title = toQString(parties.handoffLine());
        // Falls back to the record's own title when the rental yields no handoff line.
        if (title.isEmpty())
            title = toQString(rental.title());
        const QString line = statusAndDueLine(rental);
        auto* item = new QStandardItem(title);
        item->setData(line, RecordCardDelegate::SubtitleRole);
        // An empty line marks the card as one-line for the delegate, and the spoken text then
        // drops the trailing comma.
        item->setData(!line.isEmpty(), RecordCardDelegate::HasSubtitleRole);
        item->setData(_keyPrefix + toQString(rental.id()), ControlKeyRole);
        item->setData(line.isEmpty() ? title : title + QStringLiteral(", ") + line, Qt::AccessibleTextRole);
        _model->appendRow(item);
    }
    // The height counts at most maxRows cards: 7 rentals give 5 × (twoLineHeight + gap), and no
    // rentals give a height of 0.
    const int shown = qMin(static_cast<int>(_rentals.size()), maxRows);
    const int row = RecordCardDelegate::twoLineHeight + RecordCardDelegate::gap;
    setFixedHeight(shown * row);
    // Clearing the model leaves no current index, so the first card becomes current and Enter or
    // Space has a row to open.
    if (!_rentals.empty() && !currentIndex().isValid())
        setCurrentIndex(_model->index(0, 0));
}

void RentalRowsView::keyPressEvent(QKeyEvent* event)
{
    const bool open = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // Keypad Enter arrives with KeypadModifier, so it counts as unmodified. The key is accepted
    // even with no current row, so it does not travel on to the parent.
    if (open && (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier)) {
        if (currentIndex().isValid())
            openRow(currentIndex().row());
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->ignore(); // the sheet or the page closes on it
        return;
    }
    QListView::keyPressEvent(event);
}

void RentalRowsView::openRow(int row)
{
    // Rows outside _rentals are ignored.
    if (row < 0 || row >= static_cast<int>(_rentals.size()))
        return;
    showRecordDetails(this, _rentals[static_cast<std::size_t>(row)]);
}

} // namespace kelbrook
