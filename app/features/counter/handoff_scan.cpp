// A machine's code scanned or typed at the handoff: finding the rentals of that machine.

#include "features/counter/handoff_screen.h"

#include "core/api/background_work.h"
#include "core/panels/page_navigator.h"
#include "core/sync/list_providers.h"
#include "core/text/qt_text.h"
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
    // Looked for once the rentals are read: first among the rentals' own machines, then, when they
    // do not say, through the saved equipment list.
    _pendingScan = wanted;
    _scanWithEquipment = false;
    _render();
}

void HandoffScreen::_resolvePendingScan()
{
    if (!_qualifying)
        return; // the rentals are not read yet
    std::optional<std::vector<ShopRecord>> equipment;
    if (_scanWithEquipment) {
        const AsyncValue<ShopList> listed = _scope.watch(listProvider(equipmentPath));
        if (!listed.hasValue() && !listed.hasError())
            return; // waiting for the equipment list
        equipment = listed.hasValue() ? listed.value().records : std::vector<ShopRecord>{};
    }
    const QString code = *_pendingScan;
    _pendingScan.reset();
    // After this render: what the scan finds changes the list and the form.
    QMetaObject::invokeMethod(
        this, [this, code, equipment = std::move(equipment)] { _finishScan(code, equipment); }, Qt::QueuedConnection);
}

QCoro::Task<void> HandoffScreen::_finishScan(QString code, std::optional<std::vector<ShopRecord>> equipment)
{
    if (!_qualifying)
        co_return;
    // A long list is looked through off the window's thread.
    auto found = std::make_shared<MachineRentals>();
    const std::shared_ptr<const std::vector<ShopRecord>> rentals = _qualifying;
    const std::string wanted = code.toStdString();
    const std::vector<ShopRecord> machines = equipment.value_or(std::vector<ShopRecord>{});
    QPointer<HandoffScreen> self(this);
    auto looking =
        runInBackground([found, rentals, wanted, machines] { *found = rentalsOfMachine(*rentals, wanted, machines); });
    co_await looking;
    if (!self)
        co_return;
    if (found->rentalIds.empty() && !equipment) {
        _pendingScan = code;
        _scanWithEquipment = true;
        _render();
        co_return;
    }
    if (found->rentalIds.size() == 1) {
        _pendingPick = found->rentalIds.front();
        _pickPending();
        co_return;
    }
    if (found->rentalIds.size() > 1) {
        _filterBox->setText(toQString(found->machine));
        _filterBox->setFocus(Qt::OtherFocusReason);
        _filterBox->selectAll();
        co_return;
    }
    const QString machine = toQString(found->machine);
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
