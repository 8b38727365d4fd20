#pragma once

#include "core/api/shop_session.h"
#include "core/json/json_value.h"
#include "core/records/shop_record.h"
#include "core/state/watch_scope.h"
#include "features/counter/handoff_receipt.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace kelbrook {

class AsyncPanelBase;
class FormPage;

// The counter handoff, a pushed page: renting machines out (rentOut true) or taking them back.
// Lists the rentals of "/rentals" whose status fits the direction, one selectable card each
// ("handoff_" + id: the number, the status with the labelled amounts, then customer, mobile and
// machine), the form for the picked rental and the error ("handoff_error") and done
// ("handoff_done") lines, the latter followed by the rental, customer and machine it was about
// ("handoff_done_rental"). After a handoff, "handoff_receipt" offers its receipt: printed through the
// system's print dialog or saved as a PDF ("<rental number> <date>.pdf" in Documents, offered in a
// file dialog "receipt_save_dialog"); "handoff_receipt_note" says where it was saved or why not. Renting out asks for "agreement_accepted", "deposit_received" and the
// "condition", then "rent_out_submit"; renting in offers "rent_in_start" to a rental that is out and
// "condition" with "rent_in_submit" to one whose return was requested. A handoff posts to
// "/rentals/{id}/transition" (the id encoded as one path segment) and refreshes "/rentals".
//
// Above the cards, a filter ("record_filter", Ctrl+F) keeps the rentals whose number, title,
// subtitle, customer, mobile or machine hold its text, ignoring case; "record_no_match" says "No
// match." when none does. Its text stays while the list reloads (after a handoff); Esc in it clears
// it, and Esc in an empty filter leaves it to the page.
//
// The two boxes and the condition carry over from one rental to the next. Keyboard: the first card
// takes the focus when the page opens; the list is one Tab stop, Up and Down move between cards,
// Enter or Space picks one.
class HandoffScreen : public QWidget {
    Q_OBJECT

public:
    HandoffScreen(ProviderContainer& container, bool rentOut, QWidget* parent = nullptr);

    bool rentOut() const { return _rentOut; }
    bool busy() const { return _busy; }

    // The page's title for a direction: "Rent out" or "Rent in".
    static QString title(bool rentOut);

protected:
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether a rental qualifies for this direction (its "status" compared as text).
    bool _matches(const ShopRecord& rental) const;
    static QString _conditionLabel(const std::string& code);

    void _render();
    void _update();
    // Gives the focus back to a usable control of the page when a render took it away from before.
    void _keepFocus(bool focusWithin, QWidget* before);
    void _showRecords(const std::vector<ShopRecord>& qualifying);
    void _rentOutForm();
    void _rentInForm(const ShopRecord& rental);
    void _conditionField(const std::vector<std::string>& codes);
    void _pick(const std::string& id);
    void _submitRentOut();
    // Sends one transition of the rental and shows its outcome.
    QCoro::Task<void> _post(std::string id, Json body, QString doneText, HandoffEvent event);
    // Fills in the shop's name, address and GSTIN of the receipt on offer.
    QCoro::Task<void> _loadReceiptShop(ShopSession session);
    void _showReceiptMenu();
    void _saveReceipt();
    void _printReceipt();
    // The picked rental's number, customer and machine, for the line under the done line.
    std::string _pickedLine() const;
    Json _pickedRental() const;
    void _queueReveal();
    QWidget* _firstCard() const;
    QWidget* _pickedCard(const std::vector<ShopRecord>& qualifying) const;
    void _rove(QWidget* card);
    void _moveFocus(std::size_t from, int delta);

    ProviderContainer& _container;
    const bool _rentOut;

    // State of the screen.
    std::optional<std::string> _selectedId;
    std::string _condition = "GOOD";
    bool _agreementAccepted = false;
    bool _depositReceived = false;
    std::optional<QString> _error;
    std::optional<QString> _done;
    std::optional<QString> _doneRental;     // which rental the done line is about
    std::optional<HandoffReceipt> _receipt; // of the last handoff, offered until another rental is picked
    std::optional<QString> _receiptNote;    // where the receipt was saved, or why it was not
    bool _busy = false;
    bool _revealOutcome = false; // the outcome of the last handoff is kept in view

    // Views.
    FormPage* _page;
    AsyncPanelBase* _panel;
    QWidget* _content;
    QLineEdit* _filterBox;
    QLabel* _noMatchLine;
    QVBoxLayout* _cardsLayout;
    std::vector<QPointer<QWidget>> _cards;
    std::vector<std::string> _cardSignature; // id, title and the texts of each card shown
    bool _cardsShown = false;                // cards have been shown since the page opened
    QWidget* _form;
    QLabel* _pickedRentalLine; // the picked rental's number, customer and machine, at the top of its form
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
    QPushButton* _receiptButton;
    QMenu* _receiptMenu;
    QLabel* _receiptNoteLine;
    std::vector<ShopRecord> _qualifying;
    QPointer<QWidget> _lastAction; // the control that had the focus when the last request began

    WatchScope _scope; // last: dropped first, so no render runs during destruction
};

} // namespace kelbrook
