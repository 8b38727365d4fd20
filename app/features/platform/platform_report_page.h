#pragma once

#include "core/json/json_value.h"
#include "core/state/watch_scope.h"

#include <QWidget>

namespace kelbrook {

class AsyncPanelBase;
class ProviderContainer;

// The platform's report ("Reports"), from "/platform/reports": one row per entry in the order
// received, fieldLabel of the key at the start and the value text by figureValue at the end
// ("report_" + key on the value; null reads as empty text, the row still shown). Numbers are
// right-aligned in one column, negative ones in the theme's error colour. Rows cannot be chosen; an
// object without keys shows the empty state.
class PlatformReportPage : public QWidget {
    Q_OBJECT

public:
    explicit PlatformReportPage(ProviderContainer& container, QWidget* parent = nullptr);

private:
    void _render();

    ProviderContainer& _container;
    AsyncPanelBase* _panel = nullptr;
    WatchScope _scope;
};

} // namespace kelbrook
