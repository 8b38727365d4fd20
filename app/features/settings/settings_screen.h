#pragma once

#include "core/state/watch_scope.h"

#include <QWidget>

class QButtonGroup;

namespace kelbrook {

class AsyncPanelBase;

// The page of the settings destination: "Appearance" with the three segments "System", "Light" and
// "Dark" ("theme_system", "theme_light", "theme_dark"; exactly one chosen, the mode of
// themeModeProvider; choosing one sets it for the whole app), then "Shop" with the detail lines of the
// shop object of "/shop". Keyboard: Left and Right move between the segments, Space chooses one.
class SettingsScreen : public QWidget {
    Q_OBJECT

public:
    explicit SettingsScreen(ProviderContainer& container, QWidget* parent = nullptr);

private:
    void _render();

    ProviderContainer& _container;
    QButtonGroup* _modes;
    AsyncPanelBase* _shop;
    WatchScope _scope; // last: dropped first, so no render runs during destruction
};

} // namespace kelbrook
