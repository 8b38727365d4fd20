#pragma once

#include "features/shell/shell_frame.h"

#include "core/state/watch_scope.h"

namespace kelbrook {

// The frame of a platform operator: "Platform" as title ("platform_title"), a sidebar or bottom bar
// of the destinations the operator's permissions allow, and the page of the shown destination (the
// selected one when it is allowed, otherwise dashboard). No back button. Watches
// platformSessionProvider and platformDestinationProvider.
class PlatformShell : public ShellFrame {
    Q_OBJECT

public:
    explicit PlatformShell(ProviderContainer& container, QWidget* parent = nullptr);

protected:
    void navigate(const QString& name) override;

private:
    void _render();

    WatchScope _scope;
};

} // namespace kelbrook
