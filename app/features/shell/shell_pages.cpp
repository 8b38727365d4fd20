#include "features/shell/shell_pages.h"

#include "core/panels/page_frame.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/more/more_screen.h"
#include "features/settings/settings_screen.h"

#include <QString>

namespace kelbrook {

namespace {

QWidget* placeholder(std::string_view label)
{
    return new PageFrame(QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())), nullptr);
}

} // namespace

QWidget* makeShopPage(ProviderContainer& container, ShopDestination destination)
{
    (void)container;
    switch (destination.value()) {
    // dashboard: DashboardScreen; rentals: RentalsScreen; reports: ReportsScreen; more: MoreScreen;
    // maintenance: MaintenanceScreen; accounting: AccountingScreen; settings: SettingsScreen;
    // ask: AskScreen; bookings, customers, equipment, payments, staff, branches, audit: RecordPage
    // with the destination's label and path.
    case ShopDestination::dashboard:
        return new DashboardScreen(container);
    case ShopDestination::more:
        return new MoreScreen(container);
    case ShopDestination::settings:
        return new SettingsScreen(container);
    default:
        return placeholder(destination.label());
    }
}

QWidget* makePlatformPage(ProviderContainer& container, PlatformDestination destination)
{
    (void)container;
    switch (destination.value()) {
    // dashboard: PlatformDashboard; reports: PlatformReportPage; the others: PlatformListPage.
    default:
        return placeholder(destination.label());
    }
}

} // namespace kelbrook
