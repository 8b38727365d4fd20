#pragma once

#include "core/session/gate_controller.h"
#include "core/state/watch_scope.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace kelbrook {

class PageNavigator;

// The root of the screen tree: turns the gate into the one home screen the window shows (sign-in,
// shop choice, shop frame, platform frame) at the bottom of the navigation stack, and applies the
// light or dark theme that the theme mode asks for, fading over 200 ms when it changes.
//
// Screens never switch home screens themselves: they call the gate controller and this root follows
// the new gate state. A change of the gate replaces the home screen and drops pushed pages.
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

private:
    void render();
    void applyTheme(bool dark);

    ProviderContainer& _container;
    PageNavigator* _navigator;
    std::optional<ShopGate> _gateShown; // the gate value the home screen was built for
    std::optional<bool> _dark;
    QPointer<QWidget> _fade;
    WatchScope _scope; // last: dropped first, so no render runs during destruction
};

} // namespace kelbrook
