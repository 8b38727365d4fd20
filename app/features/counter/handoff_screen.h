#pragma once

#include "core/api/shop_session.h"
#include "core/json/json_value.h"
#include "core/records/shop_list.h"
#include "core/records/shop_record.h"
#include "core/state/watch_scope.h"
#include "features/counter/handoff_receipt.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace kelbrook {

class AsyncPanelBase;
class FormPage;
class PageNavigator;
class RecordListView;

// The counter handoff, a pushed page: renting machines out (rentOut true) or taking them back.
// Lists the rentals of "/rentals" whose status fits the direction as one card list (a
// RecordListView: "handoff_" + id per card, the record's title and subtitle, then customer, mobile,
// machine and the labelled amounts, and the due date at the right, marked when OVERDUE), the form
// for the picked rental and the error ("handoff_error") and done ("handoff_done") lines, the latter
// followed by the rental, customer and machine it was about ("handoff_done_rental"). Wide windows
// show the form beside the list, narrow ones under it.
//
// Beside those: the form names the picked rental ("handoff_picked") and when it is due
// ("handoff_due"); renting out to a customer whose "kyc_status" in the customers list is not
// "VERIFIED" shows one warning line ("handoff_kyc"), which blocks nothing. Under the title bar,
// outside the list's panel, "handoff_last_done" says what the last handoff did, and stays when the
// handoff emptied the list; beside it "handoff_receipt" offers its receipt: printed through the
// system's print dialog or saved as a PDF ("<rental number> <date>.pdf" in Documents, offered in a
// file dialog "receipt_save_dialog"); "handoff_receipt_note" says where it was saved or why not.
// Renting out asks for "agreement_accepted", "deposit_received" and the "condition", then
// "rent_out_submit"; renting in offers "rent_in_start" to a rental that is out and "condition" with
// "rent_in_submit" to one whose return was requested. A handoff posts to "/rentals/{id}/transition"
// (the id encoded as one path segment) and refreshes "/rentals".
//
// Above the cards, a filter ("record_filter", Ctrl+F) keeps the rentals that hold its text by the
// rule of every list (recordMatchesText); "record_no_match" says "No match." when none does. Its
// text stays while the list reloads; Esc in it clears it, and Esc in an empty filter leaves it to
// the page. Enter in it, or a scanner's code read anywhere on the page (findMachine), looks for the
// rentals of the machine with that code or QR text: one is picked and its form shown, several are
// filtered, none is said in "handoff_scan" ("No rental of EQ-PN-0004 is ready to rent out.").
//
// The two boxes and the condition carry over from one rental to the next. Keyboard: the first card
// takes the focus when the page opens; the list is one Tab stop, Up and Down move between cards,
// Enter or Space picks one. When a request ends, the focus is where it was before.
class HandoffScreen : public QWidget {
    Q_OBJECT

public:
    HandoffScreen(ProviderContainer& container, bool rentOut, QWidget* parent = nullptr);

    bool rentOut() const { return _rentOut; }
    bool busy() const { return _busy; }

    // Picks the rental (as a tap on its card does) once the list holds it.
    void pickWhenListed(const std::string& id);
    // Looks for the rentals of the machine with the code or QR text (what a scan does).
    void findMachine(const QString& code);

    // The page's title for a direction: "Rent out" or "Rent in".
    static QString title(bool rentOut);

protected:
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Making the page (handoff_screen.cpp).
    void _makeListSide(QWidget* parent);
    void _makeFormSide();
    void _makeLastDone();
    void _placeSides();
    void _render();
    void _update();
    // Gives the focus back to a usable control of the page when a render took it away from before.
    void _keepFocus(bool focusWithin, QWidget* before);

    // The list (handoff_list.cpp).
    bool _matches(const ShopRecord& rental) const;
    // The qualifying rentals of a list, worked out once per list.
    const std::shared_ptr<const std::vector<ShopRecord>>& _qualifyingOf(const std::shared_ptr<const ShopList>& list);
    void _showRecords(const std::shared_ptr<const ShopList>& list);
    const ShopRecord* _picked() const;
    void _pick(const std::string& id);
    void _pickPending();
    void _revealList();

    // Scanning (handoff_scan.cpp).
    void _resolvePendingScan();
    // Looks for the code's rentals (with the saved equipment list, when given) and shows what it found.
    QCoro::Task<void> _finishScan(QString code, std::optional<std::vector<ShopRecord>> equipment);

    // The form (handoff_form.cpp).
    static QString _conditionLabel(const std::string& code);
    void _showForm();
    void _rentOutForm();
    void _rentInForm(const ShopRecord& rental);
    void _conditionField(const std::vector<std::string>& codes);
    void _showReminder(const ShopRecord& rental);
    void _showDueAndKyc(const ShopRecord& rental);
    void _submitRentOut();

    // Sending (handoff_posting.cpp).
    QCoro::Task<void> _post(std::string id, Json body, QString doneText, HandoffEvent event);
    std::string _pickedLine() const;
    Json _pickedRental() const;
    void _queueReveal();

    // The receipt (handoff_receipts.cpp).
    QCoro::Task<void> _loadReceiptShop(ShopSession session);
    bool _waitForReceiptShop(void (HandoffScreen::*action)());
    void _showReceiptMenu();
    void _saveReceipt();
    void _writeReceipt(const HandoffReceipt& receipt, const QString& path, qsizetype paper);
    void _printReceipt();

    ProviderContainer& _container;
    const bool _rentOut;

    // State of the screen.
    std::optional<std::string> _selectedId;
    std::string _condition = "GOOD";
    bool _agreementAccepted = false;
    bool _depositReceived = false;
    std::optional<QString> _error;
    std::optional<QString> _done;
    std::optional<QString> _doneRental;                   // which rental the done line is about
    std::optional<QString> _lastDone;                     // what the last handoff did, kept while the page is open
    std::optional<HandoffReceipt> _receipt;               // of the last handoff, offered until another rental is picked
    std::optional<QString> _receiptNote;                  // where the receipt was saved, or why it was not
    int _receiptShopLoads = 0;                            // the last load of the shop's details for the receipt
    bool _receiptShopLoading = false;                     // the last one is on its way
    void (HandoffScreen::*_afterReceiptShop)() = nullptr; // Print… or Save as PDF… waiting for it
    std::optional<QString> _scanNote;                     // what the last scan found when it picked nothing
    std::optional<QString> _pendingScan;                  // a code waiting for the saved equipment list
    bool _scanWithEquipment = false;                      // the pending code is looked for through the equipment list
    std::optional<std::string> _pendingPick;              // a rental to pick once listed
    bool _busy = false;
    bool _revealOutcome = false; // the outcome of the last handoff is kept in view
    bool _cardsShown = false;    // cards have been shown since the page opened

    // The list of the last render, and its qualifying rentals.
    std::shared_ptr<const ShopList> _list;
    std::shared_ptr<const ShopList> _qualifyingList; // the list _qualifying was worked out from
    std::shared_ptr<const std::vector<ShopRecord>> _qualifying;

    // Views.
    QLabel* _lastDoneLine;
    QPushButton* _receiptButton;
    QMenu* _receiptMenu;
    QLabel* _receiptNoteLine;
    AsyncPanelBase* _panel;
    QWidget* _content;
    QBoxLayout* _sides;
    QWidget* _listSide;
    QLineEdit* _filterBox;
    QLabel* _noMatchLine;
    QLabel* _scanLine;
    RecordListView* _listView;
    FormPage* _formSide;
    QWidget* _form;
    QLabel* _pickedRentalLine; // the picked rental's number, customer and machine, at the top of its form
    QLabel* _dueLine;
    QLabel* _kycLine;
    // Renting in a rental due today or before, or overdue: the WhatsApp reminder of it, for the
    // rental whose id it was made for.
    QPointer<QWidget> _reminder;
    std::string _reminderFor;
    QCheckBox* _agreement;
    QCheckBox* _deposit;
    QLabel* _conditionCaption;
    QComboBox* _conditionBox;
    std::vector<std::string> _conditionCodes;
    QPushButton* _rentOutButton;
    QPushButton* _startButton;
    QPushButton* _acceptButton;
    QLabel* _errorLine;
    QLabel* _doneLine;
    QLabel* _doneRentalLine;
    QPointer<QWidget> _lastAction; // the control that had the focus when the last request began

    WatchScope _scope; // last: dropped first, so no render runs during destruction
};

// Pushes a handoff page on the navigator of context's window, with the rental picked once listed.
void openHandoff(ProviderContainer& container, QWidget* context, bool rentOut, const std::string& rentalId);
// Hands a scanned code to the handoff page on top of context's window; false when there is none.
bool scanIntoHandoff(QWidget* context, const QString& code);

} // namespace kelbrook
