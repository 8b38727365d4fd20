#pragma once

#include "core/navigation/platform_destination.h"
#include "core/records/shop_record.h"
#include "core/state/watch_scope.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace kelbrook {

class AsyncPanelBase;
class ProviderContainer;

// A platform list (shops, customers, KYC, risk, users, settings, audit) from the destination's path,
// as record cards that open their details. Titled "Global KYC", "System settings" and "Audit logs"
// for those three, else by the destination's label; an empty list shows the empty state.
class PlatformListPage : public QWidget {
    Q_OBJECT

public:
    PlatformListPage(ProviderContainer& container, PlatformDestination destination, QWidget* parent = nullptr);

    // The page title of a destination.
    static QString titleOf(PlatformDestination destination);

private:
    void _render();

    ProviderContainer& _container;
    PlatformDestination _destination;
    std::string _path;
    AsyncPanelBase* _panel = nullptr;
    WatchScope _scope;
};

} // namespace kelbrook
