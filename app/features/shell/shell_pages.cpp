#include "features/shell/shell_pages.h"

#include "core/panels/page_frame.h"
#include "features/accounting/accounting_screen.h"
#include "features/ask/ask_screen.h"
#include "features/maintenance/maintenance_screen.h"
#include "features/platform/platform_dashboard.h"
#include "features/platform/platform_list_page.h"
#include "features/platform/platform_report_page.h"
#include "features/reports/reports_screen.h"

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
    case ShopDestination::reports:
        return new ReportsScreen(container);
    case ShopDestination::maintenance:
        return new MaintenanceScreen(container);
    case ShopDestination::accounting:
        return new AccountingScreen(container);
    case ShopDestination::ask:
        return new AskScreen(container);
    default:
        return placeholder(destination.label());
    }
}

QWidget* makePlatformPage(ProviderContainer& container, PlatformDestination destination)
{
    (void)container;
    switch (destination.value()) {
    case PlatformDestination::dashboard:
        return new PlatformDashboard(container);
    case PlatformDestination::reports:
        return new PlatformReportPage(container);
    default:
        return new PlatformListPage(container, destination);
    }
}

} // namespace kelbrook
