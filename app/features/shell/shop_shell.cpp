#include "features/shell/shop_shell.h"

#include "core/navigation/shop_destination.h"
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"
#include "core/text/qt_text.h"
#include "features/counter/handoff_screen.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/scan/scan_screen.h"
#include "features/scan/scanner_burst.h"
#include "features/shell/shell_pages.h"

#include <QApplication>
#include <QShortcut>

#include <algorithm>

namespace kelbrook {

namespace {

template <std::size_t N>
std::vector<ShellFrame::Entry> entries(const std::array<ShopDestination, N>& list)
{
    std::vector<ShellFrame::Entry> out;
    for (ShopDestination d : list)
        out.push_back({toQString(d.name()), toQString(d.label()), toQString(d.icon())});
    return out;
}

template <std::size_t N>
bool contains(const std::array<ShopDestination, N>& list, ShopDestination d)
{
    return std::find(list.begin(), list.end(), d) != list.end();
}

} // namespace

ShopShell::ShopShell(ProviderContainer& container, QWidget* parent)
    : ShellFrame(container, QStringLiteral("shop_title"), parent), _scope(container, [this] { _render(); })
{
    setDestinations(entries(railDestinations), entries(navDestinations));
    // A handheld scanner's code, read anywhere in the frame while no text field has the focus: the
    // handoff on top finds the machine's rental, any other page shows the machine on the scan page.
    new ScannerBurst(this, [this](const QString& code) {
        if (!scanIntoHandoff(this, code))
            openScan(this->container(), this, code);
    });
    _addQuickActionKeys();
    _scope.renderNow();
}

void ShopShell::_addQuickActionKeys()
{
    for (QuickAction action : quickActions) {
        auto* keys = new QShortcut(quickActionShortcut(action), this, nullptr, nullptr, Qt::WindowShortcut);
        connect(keys, &QShortcut::activated, this, [this, action] {
            // A details sheet over the frame holds the focus: the key waits until it is closed.
            QWidget* focus = QApplication::focusWidget();
            if (focus && focus != this && !isAncestorOf(focus))
                return;
            openQuickAction(container(), this, action);
        });
    }
}

void ShopShell::_render()
{
    const ShopDestination selected = _scope.watch(destinationProvider);
    const std::optional<ShopSession> session = _scope.watch(sessionProvider);

    setTitle(session ? QString::fromStdString(session->companyName) : tr("Kelbrook Rental"));
    const ShopDestination more = ShopDestination::more;
    setHighlight(toQString((contains(railDestinations, selected) ? selected : more).name()),
                 toQString((contains(navDestinations, selected) ? selected : more).name()));
    setBackVisible(!isWide() && !contains(navDestinations, selected));
    const AsyncValue<std::vector<ShopDraft>> drafts = _scope.watch(draftsProvider);
    // Drafts that can still be sent, and apart from them the ones the shop refused.
    int waiting = 0;
    int refused = 0;
    // Counted over the list the state holds (a copy of 50,000 drafts would hold up the window).
    if (drafts.hasValue()) {
        const std::string_view conflict = ShopStore::conflict;
        for (const ShopDraft& draft : drafts.value())
            ++(draft.status == conflict ? refused : waiting);
    }
    const QString rentals = toQString(ShopDestination(ShopDestination::rentals).name());
    setBadge(rentals, waiting, waiting == 1 ? tr("1 draft waiting") : tr("%1 drafts waiting").arg(waiting));
    setAlertBadge(rentals, refused, refused == 1 ? tr("1 draft refused") : tr("%1 drafts refused").arg(refused));
    showPage(toQString(selected.name()), toQString(selected.label()),
             [&] { return makeShopPage(container(), selected); });
}

void ShopShell::navigate(const QString& name)
{
    for (ShopDestination d : ShopDestination::values()) {
        if (toQString(d.name()) == name) {
            container().notifier(destinationProvider).setState(d);
            return;
        }
    }
}

void ShopShell::back() { container().notifier(destinationProvider).setState(ShopDestination::more); }

void ShopShell::wideChanged() { _scope.renderNow(); }

} // namespace kelbrook
