#pragma once

#include "features/shell/shell_frame.h"

#include "core/state/watch_scope.h"

namespace kelbrook {

// The frame of a signed-in shop user: the shop's name as title ("shop_title"), the sidebar of
// railDestinations or the bottom bar of navDestinations, the page of the selected destination, and
// a back button (narrow window only, while the selected destination is not in the bottom bar) that
// selects more. The rentals row and item show how many drafts wait on this machine for the shop.
// Watches destinationProvider, sessionProvider and draftsProvider.
//
// Keyboard: the quick actions' shortcuts (quickActionShortcut) open their pages from every page of
// the frame. They sleep while a page pushed above the frame is shown (a form there would get a
// second task stacked on it) and while a details sheet over the frame has the focus. A handheld
// scanner's code, read anywhere in the window outside text fields, opens the scan page with it.
class ShopShell : public ShellFrame {
    Q_OBJECT

public:
    explicit ShopShell(ProviderContainer& container, QWidget* parent = nullptr);

protected:
    void navigate(const QString& name) override;
    void back() override;
    void wideChanged() override;

private:
    void _addQuickActionKeys();
    void _render();

    WatchScope _scope;
};

} // namespace kelbrook
