#pragma once

#include "core/session/gate_controller.h"
#include "core/state/watch_scope.h"

#include <QCoro/QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <optional>

namespace kelbrook {

class PageNavigator;

// The root of the screen tree: turns the gate into the one home screen the window shows (sign-in,
// shop choice, shop frame, platform frame) at the bottom of the navigation stack, and applies the
// light or dark theme that the theme mode asks for, fading over 200 ms when it changes.
//
// Screens never switch home screens themselves: they call the gate controller and this root follows
// the new gate state. A change of the gate replaces the home screen and drops pushed pages.
//
// Closing the window while the signed-in shop has drafts that are not sent yet asks first
// (closeRequested): one box names how many wait and that they stay on this computer, with Close and
// Cancel. The window closes when closeApproved is emitted.
class KelbrookApp : public QWidget {
    Q_OBJECT

public:
    static constexpr int kThemeFadeMs = 200;

    explicit KelbrookApp(ProviderContainer& container, QWidget* parent = nullptr);
    ~KelbrookApp() override;

    PageNavigator* navigator() const { return _navigator; }
    // Whether the dark theme is the one applied (after the first render).
    bool darkThemeApplied() const { return _dark.value_or(false); }

    // Whether the system asks for dark applications (the theme mode "follow the system").
    static bool systemPrefersDark();

    // "3 drafts are not sent yet. They stay on this computer and can be sent after signing in." (one
    // draft in the singular).
    static QString unsentDraftsText(std::size_t count);

    // The user asked to close the window: true when it may close now. Otherwise the drafts are
    // counted (and the user asked when some wait) and closeApproved follows once it may close.
    bool closeRequested();

signals:
    void closeApproved();

private:
    void _render();
    void applyTheme(bool dark);
    QCoro::Task<void> _countDraftsBeforeClose(ShopSession session);
    void _askBeforeClose(std::size_t waiting);
    void _approveClose();

    ProviderContainer& _container;
    PageNavigator* _navigator;
    std::optional<ShopGate> _gateShown; // the gate value the home screen was built for
    std::optional<bool> _dark;
    QPointer<QWidget> _fade;
    bool _closeApproved = false;
    bool _closeCheckRunning = false;
    QPointer<QMessageBox> _closeQuestion;
    WatchScope _scope; // last: dropped first, so no render runs during destruction
};

} // namespace kelbrook
