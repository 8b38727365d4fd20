// A machine's code scanned or typed at the handoff: finding the rentals of that machine.

#include "features/counter/handoff_screen.h"

#include "core/panels/page_navigator.h"
#include "core/sync/list_providers.h"
#include "detail/handoff_parts.h"
#include "features/counter/handoff_rentals.h"

#include <QLineEdit>

namespace kelbrook {

using namespace handoff;

void HandoffScreen::findMachine(const QString& code)
{
    const QString wanted = code.trimmed();
    if (wanted.isEmpty())
        return;
    // Looked for once the rentals are read, and in the saved equipment list when they do not say.
    _pendingScan = wanted;
    _render();
}

void HandoffScreen::_resolvePendingScan()
{
    if (!_qualifying)
        return; // the rentals are not read yet
    const QString code = *_pendingScan;
    const std::vector<ShopRecord> none;
    const bool inRentals = !rentalsOfMachine(*_qualifying, code.toStdString(), none).rentalIds.empty();
    std::vector<ShopRecord> equipment;
    if (!inRentals) {
        const AsyncValue<ShopList> listed = _scope.watch(listProvider(equipmentPath));
        if (!listed.hasValue() && !listed.hasError())
            return; // waiting for the equipment list
        if (listed.hasValue())
            equipment = listed.value().records;
    }
    _pendingScan.reset();
    // After this render: what the scan finds changes the list and the form.
    QMetaObject::invokeMethod(
        this, [this, code, equipment = std::move(equipment)] { _finishScan(code, equipment); }, Qt::QueuedConnection);
}

void HandoffScreen::_finishScan(const QString& code, const std::vector<ShopRecord>& equipment)
{
    if (!_qualifying)
        return;
    const MachineRentals found = rentalsOfMachine(*_qualifying, code.toStdString(), equipment);
    if (found.rentalIds.size() == 1) {
        _pendingPick = found.rentalIds.front();
        _pickPending();
        return;
    }
    if (found.rentalIds.size() > 1) {
        _filterBox->setText(toQString(found.machine));
        _filterBox->setFocus(Qt::OtherFocusReason);
        _filterBox->selectAll();
        return;
    }
    const QString machine = toQString(found.machine);
    _scanNote = _rentOut ? tr("No rental of %1 is ready to rent out.").arg(machine)
                         : tr("No rental of %1 is out to take back.").arg(machine);
    _render();
}

bool scanIntoHandoff(QWidget* context, const QString& code)
{
    PageNavigator* navigator = qobject_cast<PageNavigator*>(context);
    if (!navigator)
        navigator = PageNavigator::of(context);
    auto* handoff = navigator ? qobject_cast<HandoffScreen*>(navigator->currentPage()) : nullptr;
    if (!handoff)
        return false;
    handoff->findMachine(code);
    return true;
}

void openHandoff(ProviderContainer& container, QWidget* context, bool rentOut, const std::string& rentalId)
{
    PageNavigator* navigator = qobject_cast<PageNavigator*>(context);
    if (!navigator)
        navigator = PageNavigator::of(context);
    if (!navigator)
        return;
    auto* screen = new HandoffScreen(container, rentOut);
    navigator->push(screen, HandoffScreen::title(rentOut));
    screen->pickWhenListed(rentalId);
}

} // namespace kelbrook
