#pragma once

#include "features/shell/shell_frame.h"

#include "core/state/watch_scope.h"

namespace kelbrook {

// The frame of a signed-in shop user: the shop's name as title ("shop_title"), the sidebar of
// railDestinations or the bottom bar of navDestinations, the page of the selected destination, and
// a back button (narrow window only, while the selected destination is not in the bottom bar) that
// selects more. The rentals row and item show how many drafts wait on this machine for the shop.
// Watches destinationProvider, sessionProvider and draftsProvider.
class ShopShell : public ShellFrame {
    Q_OBJECT

public:
    explicit ShopShell(ProviderContainer& container, QWidget* parent = nullptr);

protected:
    void navigate(const QString& name) override;
    void back() override;
    void wideChanged() override;

private:
    void _render();

    WatchScope _scope;
};

} // namespace kelbrook
