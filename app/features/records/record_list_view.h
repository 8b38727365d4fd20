#pragma once

#include "core/records/shop_record.h"

#include <QListView>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QShortcut;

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
//
// A list to pick from (setOpensDetails(false), the handoff's): a click, Enter or Space on a card
// signals recordChosen instead of opening the details; the picked card (setPickedId) is drawn in the
// picked colours, and the current card stays on the same record when the rows change. A page with a
// filter field of its own drives the filter with setFilterText and turns off the view's Ctrl+F.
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

    // The prefix of each row's control key ("record_" unless set).
    void setKeyPrefix(const QString& prefix);
    void setOpensDetails(bool opens);
    void setPickedId(std::optional<std::string> id);
    // Filters the rows without showing the view's own field.
    void setFilterText(const QString& text);
    void setFindShortcutEnabled(bool enabled);
    // The row that shows the record with the id, or -1; makes it the current card.
    int rowOfId(std::string_view id) const;
    void setCurrentId(std::string_view id);
    // The id of the current card's record; nothing without one.
    std::optional<std::string> currentId() const;
    // How many records the rows show now.
    int shownCount() const;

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

signals:
    // A card of a list to pick from was clicked, or Enter or Space pressed on it.
    void recordChosen(const ShopRecord& record);
    // The rows shown follow the filter text now.
    void filtered();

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

    void keepCurrent();
    void restoreCurrent();
    // Once the view first has rows: their texts measured for the first screen (see
    // RecordCardDelegate::prepareTexts), in the turn that gives the rows rather than in the first paint.
    void prepareFirstScreen();

    RecordListModel* _model;
    QShortcut* _find;
    bool _opensDetails = true;
    bool _firstScreenPrepared = false;
    std::optional<std::string> _currentBeforeReset;
    QLineEdit* _filter;
    QLabel* _noMatch; // "No match." under the filter when it keeps no record
};

} // namespace kelbrook
