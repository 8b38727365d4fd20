/*
 * Builds the widget shown for one shop or platform destination, constructing a fresh one on every
 * call. Shop destinations with a screen of their own get that screen. Equipment gets a record page
 * that also carries a labels tool when QR codes can be made. The other listed shop destinations
 * fall through the switch to a plain record page for the destination's service path. On the
 * platform side, dashboard and reports have their own pages, and every other destination shares
 * the list page, which is given the destination itself.
 */
#include "features/shell/shell_pages.h"

#include "core/text/qt_text.h"
#include "features/accounting/accounting_screen.h"
#include "features/ask/ask_screen.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/labels/labels_button.h"
#include "features/maintenance/maintenance_screen.h"
#include "features/more/more_screen.h"
#include "features/platform/platform_dashboard.h"
#include "features/platform/platform_list_page.h"
#include "features/platform/platform_report_page.h"
#include "features/records/record_page.h"
#include "features/rentals/rentals_screen.h"
#include "features/reports/reports_screen.h"
#include "features/settings/settings_screen.h"

#include <QPointer>
#include <QString>

#include <optional>
#include <string>

namespace kelbrook {

namespace {

// The equipment's record page, with the machines' labels above the list.
QWidget* equipmentPage(ProviderContainer& container, ShopDestination destination)
{
    // A destination without a service path lists from "/".
    const std::optional<std::string_view> path = destination.path();
    auto* page =
        new RecordPage(container, toQString(destination.label()), path ? std::string(*path) : std::string("/"));
    if (!qrCodesAvailable())
        return page; // a build without the QR code library has no labels
    // The labels button may ask for records after the page is gone; the guarded pointer then turns
    // null and the callback returns an empty list.
    QPointer<RecordPage> guarded(page);
    page->setTools(
        new LabelsButton([guarded] { return guarded ? guarded->shownRecords() : std::vector<ShopRecord>(); }));
    return page;
}

} // namespace

QWidget* makeShopPage(ProviderContainer& container, ShopDestination destination)
{
    // Every destination is named (no default), so the compiler warns about a new one without a page.
    switch (destination.value()) {
    case ShopDestination::rentals:
        return new RentalsScreen(container);
    case ShopDestination::dashboard:
        return new DashboardScreen(container);
    case ShopDestination::more:
        return new MoreScreen(container);
    case ShopDestination::settings:
        return new SettingsScreen(container);
    case ShopDestination::reports:
        return new ReportsScreen(container);
    case ShopDestination::maintenance:
        return new MaintenanceScreen(container);
    case ShopDestination::accounting:
        return new AccountingScreen(container);
    case ShopDestination::ask:
        return new AskScreen(container);
    case ShopDestination::equipment:
        return equipmentPage(container, destination);
    // These six cases break out of the switch on purpose and reach the generic record page below.
    case ShopDestination::bookings:
    case ShopDestination::customers:
    case ShopDestination::payments:
    case ShopDestination::staff:
    case ShopDestination::branches:
    case ShopDestination::audit:
        break;
    }
    // The record pages: the list at the destination's service path.
    const std::optional<std::string_view> path = destination.path();
    // This is the same page the equipment destination gets, without the labels tool.
    return new RecordPage(container, toQString(destination.label()), path ? std::string(*path) : std::string("/"));
}

QWidget* makePlatformPage(ProviderContainer& container, PlatformDestination destination)
{
    switch (destination.value()) {
    case PlatformDestination::dashboard:
        return new PlatformDashboard(container);
    case PlatformDestination::reports:
        return new PlatformReportPage(container);
    // The destination is passed on, so the one list page serves every remaining platform
    // destination.
    default:
        return new PlatformListPage(container, destination);
    }
}

} // namespace kelbrook
