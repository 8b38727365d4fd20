// The handoff's list of rentals: which rentals it shows, the picked one, and the list's focus.

#include "features/counter/handoff_screen.h"

#include "core/panels/form_page.h"
#include "detail/handoff_parts.h"
#include "features/counter/handoff_rentals.h"
#include "features/records/record_list_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

namespace kelbrook {

using namespace handoff;

bool HandoffScreen::_matches(const ShopRecord& rental) const { return qualifiesForHandoff(rental, _rentOut); }

const std::shared_ptr<const std::vector<ShopRecord>>&
HandoffScreen::_qualifyingOf(const std::shared_ptr<const ShopList>& list)
{
    if (list != _qualifyingList || !_qualifying) {
        _qualifying = std::make_shared<const std::vector<ShopRecord>>(handoffRentals(list->records, _rentOut));
        _qualifyingList = list;
    }
    return _qualifying;
}

void HandoffScreen::_showRecords(const std::shared_ptr<const ShopList>& list)
{
    if (list == _list)
        return;
    // A new list (a reload after a handoff, say): the view keeps its current card on the same rental
    // and the filter's text, which is the field's and outlives every reload.
    const bool listHadFocus = _listView->hasFocus();
    _list = list;
    _listView->setRecords(_qualifyingOf(list));
    _listView->setPickedId(_selectedId);
    // The first cards of a page just opened take the focus from the back control it fell to while
    // the list was loading.
    const bool firstCards = !_cardsShown && _listView->shownCount() > 0 && isVisible();
    _cardsShown = _cardsShown || _listView->shownCount() > 0;
    QWidget* focus = QApplication::focusWidget();
    const bool pageHasFocus = focus == this || (!focus && isVisible());
    if (firstCards || listHadFocus || pageHasFocus) {
        if (!_listView->currentIndex().isValid() && _listView->shownCount() > 0)
            _listView->setCurrentIndex(_listView->model()->index(0, 0));
        if (firstCards || pageHasFocus)
            _listView->setFocus(Qt::OtherFocusReason);
    }
}

const ShopRecord* HandoffScreen::_picked() const
{
    if (!_selectedId || !_qualifying)
        return nullptr;
    for (const ShopRecord& r : *_qualifying)
        if (r.id() == *_selectedId)
            return &r;
    return nullptr;
}

void HandoffScreen::_pick(const std::string& id)
{
    _selectedId = id;
    _error.reset();
    _done.reset();
    _doneRental.reset();
    _receipt.reset();
    _afterReceiptShop = nullptr;
    _receiptNote.reset();
    _scanNote.reset();
    _revealOutcome = false;
    _listView->setPickedId(_selectedId);
    _listView->setCurrentId(id);
    _render();
    // Once laid out, the form of the picked rental is scrolled into view.
    QMetaObject::invokeMethod(
        this, [this] { _formSide->scrollArea()->ensureWidgetVisible(_form, 0, 24); }, Qt::QueuedConnection);
}

void HandoffScreen::pickWhenListed(const std::string& id)
{
    _pendingPick = id;
    _render();
}

void HandoffScreen::_pickPending()
{
    if (!_pendingPick || !_qualifying)
        return;
    const std::string id = *_pendingPick;
    const bool listed =
        std::any_of(_qualifying->begin(), _qualifying->end(), [&id](const ShopRecord& r) { return r.id() == id; });
    if (!listed)
        return;
    _pendingPick.reset();
    if (_listView->rowOfId(id) < 0)
        _filterBox->clear(); // the filter would hide it
    _pick(id);
    _revealList();
}

void HandoffScreen::_revealList()
{
    // The picked card in view, and the focus on the form's first control: the clerk goes on there.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const int row = _selectedId ? _listView->rowOfId(*_selectedId) : -1;
            if (row >= 0)
                _listView->scrollTo(_listView->model()->index(row, 0));
            const std::initializer_list<QWidget*> form = {_agreement, _conditionBox, _startButton, _acceptButton,
                                                          _rentOutButton};
            for (QWidget* control : form) {
                if (control->isVisible() && control->isEnabled()) {
                    control->setFocus(Qt::OtherFocusReason);
                    return;
                }
            }
        },
        Qt::QueuedConnection);
}

} // namespace kelbrook
