#pragma once

#include "core/json/json_value.h"
#include "core/state/watch_scope.h"

#include <QWidget>

namespace kelbrook {

class AsyncPanelBase;
class ProviderContainer;

// The platform console's dashboard ("Dashboard"), from "/platform/dashboard": "Hello, " and the
// operator's name ("Platform" without one; "dashboard_greeting"), then one figure card per entry whose
// value is a number, in the order received, labelled by fieldLabel and valued by figureValue
// ("platform_" + key on the value). Entries of any other kind are left out; an object without keys
// shows the empty state.
class PlatformDashboard : public QWidget {
    Q_OBJECT

public:
    explicit PlatformDashboard(ProviderContainer& container, QWidget* parent = nullptr);

private:
    void _render();
    QWidget* _content(const Json& dashboard);

    ProviderContainer& _container;
    AsyncPanelBase* _panel = nullptr;
    QString _greeting;
    WatchScope _scope;
};

} // namespace kelbrook
