/*
 * Checks MaintenanceScreen's two-segment toggle between maintenance orders and schedules against a
 * sandbox shop. The checked segment sets the screen's path, a spinner shows while the chosen list
 * loads, and once the other list is no longer watched its list provider is dropped from the
 * container. The test also shows that a new screen starts on orders even after schedules were
 * chosen.
 */
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"
#include "features/maintenance/maintenance_screen.h"
#include "features/records/record_list_view.h"
#include "support/run_task.h"
#include "support/ui/sandbox_container.h"
#include "support/ui/ui_driver.h"

#include <QAbstractButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kelbrook {
namespace {

using test::control;

// Gives false when the control is not a button.
bool checked(QWidget& root, const char* key)
{
    auto* button = qobject_cast<QAbstractButton*>(control(root, key).widget());
    return button && button->isChecked();
}

// Gives an empty string while the list is missing, hidden or empty, so a wait cannot match before
// the real records arrive.
std::string firstTitle(QWidget& root)
{
    auto* list = root.findChild<RecordListView*>();
    return list && list->isVisible() && !list->records().empty() ? std::string(list->records().front().title())
                                                                 : std::string();
}

TEST(MaintenanceScreenTest, TheToggleWatchesTheSelectedPathOnly)
{
    QTemporaryDir folder;
    // Both database folders point at the temporary directory, so the session's local stores stay
    // inside it.
    auto path = [dir = folder.path().toStdString()]() -> std::optional<std::string> { return dir; };
    test::SandboxShop shop;
    // With a manual scheduler no retry runs by itself.
    auto container = test::makeTestContainer(shop.baseUrl(), std::make_shared<ManualScheduler>(),
                                             {databaseFoldersProvider.overrideWithValue(DatabaseFolders{path, path})});
    test::runTask(container->notifier(gateProvider)
                      .signIn(test::oneShopAccount, test::SandboxShop::password(test::oneShopAccount)));
    // The expected first titles come from the sandbox seed.
    const Json& seeded = test::SandboxShop::seed()["shops"][0];
    const std::string order = seeded["maintenance_orders"][0]["number"];
    const std::string schedule = recordTitle(seeded["maintenance_schedules"][0]);

    auto screen = std::make_unique<MaintenanceScreen>(*container);
    test::showWindow(*screen, {900, 700});
    EXPECT_EQ(control(*screen, "maintenance_orders").text(), "Orders");
    EXPECT_EQ(control(*screen, "maintenance_schedules").text(), "Schedules");
    EXPECT_TRUE(checked(*screen, "maintenance_orders"));
    EXPECT_FALSE(checked(*screen, "maintenance_schedules"));
    ASSERT_TRUE(test::waitUntil([&] { return firstTitle(*screen) == order; }));
    EXPECT_TRUE(container->exists(listProvider("/maintenance-orders")));

    control(*screen, "maintenance_schedules").click();
    EXPECT_TRUE(checked(*screen, "maintenance_schedules"));
    EXPECT_FALSE(checked(*screen, "maintenance_orders"));
    EXPECT_EQ(screen->path(), "/maintenance-schedules");
    EXPECT_TRUE(control(*screen, "loading").exists());
    ASSERT_TRUE(test::waitUntil([&] { return firstTitle(*screen) == schedule; }));
    // Pending events are processed before the old list's provider is checked, so that it has been
    // released.
    QCoreApplication::processEvents();
    EXPECT_FALSE(container->exists(listProvider("/maintenance-orders"))); // dropped

    // Back to orders: loaded afresh, spinner first.
    control(*screen, "maintenance_orders").click();
    EXPECT_TRUE(control(*screen, "loading").exists());
    ASSERT_TRUE(test::waitUntil([&] { return firstTitle(*screen) == order; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(container->exists(listProvider("/maintenance-schedules")));

    // Choosing the selected segment again keeps it selected.
    control(*screen, "maintenance_orders").click();
    EXPECT_TRUE(checked(*screen, "maintenance_orders"));
    EXPECT_FALSE(checked(*screen, "maintenance_schedules"));

    // A new page starts with orders.
    control(*screen, "maintenance_schedules").click();
    // The new screen is built before the old one is destroyed.
    screen = std::make_unique<MaintenanceScreen>(*container);
    EXPECT_TRUE(screen->ordersShown());
}

} // namespace
} // namespace kelbrook
