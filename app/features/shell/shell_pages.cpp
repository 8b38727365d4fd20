#include "features/shell/shell_pages.h"

#include "core/panels/page_frame.h"
#include "features/ask/ask_screen.h"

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
    // dashboard: PlatformDashboard; reports: PlatformReportPage; the others: PlatformListPage.
    default:
        return placeholder(destination.label());
    }
}

} // namespace kelbrook
