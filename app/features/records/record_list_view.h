#pragma once

#include "core/records/shop_record.h"

#include <QListView>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;

namespace kelbrook {

class RecordListModel;

// A scrolling list of record cards, drawn by a delegate (no widget per row): the title, and the
// subtitle on a second line when there is one. Each row's control key is "record_" followed by the
// record's id (ControlKeyRole), its accessible name the title and subtitle. A click, or Enter or Space
// on the current card, opens the record's details (showRecordDetails).
//
// Ctrl+F shows a filter field above the cards ("record_filter") that keeps the records whose title or
// subtitle, or customer, mobile or machine, contains the typed text, ignoring case ("No match." when
// none does: "record_no_match"); Esc clears and hides it. Arrows, Page Up/Down,
// Home and End move through the cards.
class RecordListView : public QListView {
    Q_OBJECT

public:
    explicit RecordListView(std::vector<ShopRecord> records, QWidget* parent = nullptr);
    // Shows records kept elsewhere (a list the state holds), without copying them.
    explicit RecordListView(std::shared_ptr<const std::vector<ShopRecord>> records, QWidget* parent = nullptr);

    void setRecords(std::vector<ShopRecord> records);
    // Shows records kept elsewhere. When they begin with the records shown (the first rows of a list,
    // shown while the rest was read), the rest is added below and the view keeps its place.
    void setRecords(std::shared_ptr<const std::vector<ShopRecord>> records);
    const std::vector<ShopRecord>& records() const;
    // The records the cards show now: all of them, or those the filter keeps, in order.
    std::vector<ShopRecord> shownRecords() const;

    // Shows the filter field and puts the focus in it.
    void showFilter();
    // Clears the filter (every record is shown again) and hides the field.
    void hideFilter();
    bool isFilterShown() const;
    // The text of the filter field while it is shown, else empty.
    QString filterText() const;
    // Shows the filter field holding text (as another view of the same list had it), the cursor at
    // its end; the field takes the focus only when focus is set.
    void restoreFilter(const QString& text, bool focus);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openRow(int row);
    // Shows the filter field above the cards when it is hidden.
    void revealFilter();
    void placeFilter();

    RecordListModel* _model;
    QLineEdit* _filter;
    QLabel* _noMatch; // "No match." under the filter when it keeps no record
};

} // namespace kelbrook
