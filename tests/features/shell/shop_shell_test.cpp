/*
 * Tests the shop and platform frames by building them over a test container, showing them at a
 * chosen window size and inspecting their controls by key. Each test first opens the gate with a
 * login, sometimes sets the selected destination, then constructs the shell, so the shell starts
 * from that state. The selected destination is state shared between the test and the shell through
 * destinationProvider: select() writes it and selected() reads it. The window width decides
 * whether navigation appears as sidebar rows (keys "rail_") or bottom-bar items (keys "nav_"), and
 * most tests resize to cross that line.
 */
#include "core/navigation/platform_destination.h"
#include "core/navigation/shop_destination.h"
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"
#include "features/shell/platform_shell.h"
#include "features/shell/shop_shell.h"
#include "support/run_task.h"
#include "support/ui/sandbox_container.h"
#include "support/ui/ui_driver.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <variant>

namespace kelbrook {
namespace {

using test::control;

// A login with an empty permission list and one shop; the shop's name is what the frame shows as
// "shop_title", and the draft test saves drafts under the same shop id "1".
ShopLogin shopLogin()
{
    return ShopLogin{"token-a", "refresh-a", "Priya Kulkarni", {{"1", "Sharma Tools & Equipment Rentals"}}, {}};
}

// The permissions decide which platform destinations the platform frame lists, so each platform
// test passes only the ones it needs.
ShopLogin operatorLogin(std::vector<std::string> permissions)
{
    return ShopLogin{"token-p", "refresh-p", "Vikram Rao", {{"2", "Gupta Construction Hire"}}, std::move(permissions)};
}

// False both for an unchecked button and for a widget that is not a QAbstractButton, since
// qobject_cast then yields null.
bool checked(QWidget& root, const QString& key)
{
    auto* button = qobject_cast<QAbstractButton*>(control(root, key).widget());
    return button && button->isChecked();
}

// Keeps the order keysWithPrefix returns, so tests compare against ordered lists; the highlight
// test joins the rail and nav results to require exactly one highlighted item across both bars.
QStringList checkedKeys(QWidget& root, const QString& prefix)
{
    QStringList keys;
    for (const QString& key : test::keysWithPrefix(root, prefix))
        if (checked(root, key))
            keys << key;
    return keys;
}

// Every test gets a fresh sandbox shop and container; shop is declared before container, so it is
// constructed first and its baseUrl() is ready when the container is made.
class ShellTest : public ::testing::Test {
protected:
    void select(ShopDestination d)
    {
        container->notifier(destinationProvider).setState(d);
        // Lets the shell react to the change before the caller asserts on its controls.
        QCoreApplication::processEvents();
    }
    ShopDestination selected() { return container->read(destinationProvider); }

    test::SandboxShop shop;
    std::unique_ptr<ProviderContainer> container = test::makeTestContainer(shop.baseUrl());
};

// At exactly 960 the sidebar shows all 13 rows; at 959 the bottom bar shows 8 items, with the
// remaining destinations reached through More.
TEST_F(ShellTest, TheWidthRuleSwitchesBetweenSidebarAndBottomBarAt960)
{
    container->notifier(gateProvider).open(shopLogin());
    ShopShell shell(*container);
    test::showWindow(shell, {960, 700});
    EXPECT_EQ(test::keysWithPrefix(shell, "rail_"),
              (QStringList{"rail_dashboard", "rail_rentals", "rail_bookings", "rail_customers", "rail_equipment",
                           "rail_payments", "rail_reports", "rail_maintenance", "rail_accounting", "rail_staff",
                           "rail_branches", "rail_settings", "rail_more"}));
    EXPECT_TRUE(test::keysWithPrefix(shell, "nav_").isEmpty());
    QWidget* sidebar = control(shell, "rail_dashboard").widget();
    // Climbs from a row to the first ancestor at least sidebarWidth wide, taken to be the sidebar;
    // it ends as null if no ancestor is that wide, which the next assertion catches.
    while (sidebar && sidebar->width() < ShellFrame::sidebarWidth)
        sidebar = sidebar->parentWidget();
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(sidebar->width(), ShellFrame::sidebarWidth);
    EXPECT_EQ(control(shell, "rail_customers").text(), "Customers");
    EXPECT_EQ(control(shell, "shop_title").text(), "Sharma Tools & Equipment Rentals");

    test::resizeWindow(shell, {959, 700});
    EXPECT_TRUE(test::keysWithPrefix(shell, "rail_").isEmpty());
    EXPECT_EQ(test::keysWithPrefix(shell, "nav_"),
              (QStringList{"nav_dashboard", "nav_rentals", "nav_bookings", "nav_customers", "nav_equipment",
                           "nav_payments", "nav_reports", "nav_more"}));
    QWidget* first = control(shell, "nav_dashboard").widget();
    QWidget* second = control(shell, "nav_rentals").widget();
    EXPECT_EQ(first->width(), ShellFrame::navItemWidth);
    // The gap between the left edges of neighbouring items is one item plus the spacing, e.g.
    // navItemWidth 80 and navItemSpacing 4 would put them 84 apart.
    EXPECT_EQ(second->x() - first->x(), ShellFrame::navItemWidth + ShellFrame::navItemSpacing);
    EXPECT_EQ(control(shell, "nav_payments").accessibleName(), "Payments");

    // A narrow window scrolls the bar sideways instead of squeezing its items.
    test::resizeWindow(shell, {400, 700});
    EXPECT_EQ(control(shell, "nav_more").widget()->width(), ShellFrame::navItemWidth);
    // Widening again switches back to the sidebar with all 13 rows.
    test::resizeWindow(shell, {1280, 700});
    EXPECT_EQ(test::keysWithPrefix(shell, "rail_").size(), 13);
    EXPECT_TRUE(test::keysWithPrefix(shell, "nav_").isEmpty());
}

// Whether the bottom-bar item lies wholly within the bar's view.
bool inView(QWidget& root, const QString& key)
{
    // Expects each item to sit two levels below the bar's view; a shorter parent chain counts as
    // not in view instead of dereferencing null.
    QWidget* item = control(root, key).widget();
    if (!item || !item->parentWidget() || !item->parentWidget()->parentWidget())
        return false;
    QWidget* view = item->parentWidget()->parentWidget();
    // The item's rectangle, mapped into the view's coordinates, must lie wholly inside the view; a
    // partly clipped item fails.
    return view->rect().contains(QRect(item->mapTo(view, QPoint(0, 0)), item->size()));
}

TEST_F(ShellTest, TheBottomBarKeepsTheSelectedItemInViewAndScrollsWithAnOrdinaryWheel)
{
    container->notifier(gateProvider).open(shopLogin());
    select(ShopDestination::reports);
    ShopShell shell(*container);
    test::showWindow(shell, {400, 700});
    EXPECT_TRUE(inView(shell, "nav_reports")); // the frame opens narrow
    struct Case {
        ShopDestination destination;
        const char* item;
        int widthBefore; // the window's width when the destination is chosen
    };
    // Each destination is chosen at widthBefore and the window is then made 400 wide, covering a
    // selection made on the narrow bar and a bar built narrow after a wide selection; staff has no
    // bottom-bar item, so nav_more must come into view instead.
    const Case cases[] = {
        {ShopDestination::dashboard, "nav_dashboard", 400}, {ShopDestination::more, "nav_more", 400},
        {ShopDestination::staff, "nav_more", 400},          {ShopDestination::rentals, "nav_rentals", 400},
        {ShopDestination::payments, "nav_payments", 1280},  {ShopDestination::dashboard, "nav_dashboard", 1280},
        {ShopDestination::reports, "nav_reports", 1280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.destination.name()) + " chosen at " + std::to_string(c.widthBefore));
        test::resizeWindow(shell, {c.widthBefore, 700});
        select(c.destination);
        test::resizeWindow(shell, {400, 700});
        EXPECT_TRUE(inView(shell, c.item));
    }

    // A mouse wheel turned towards the user scrolls the bar to the right, and back.
    QWidget* view = control(shell, "nav_dashboard").widget()->parentWidget()->parentWidget();
    // The view's parent is taken to be the scroll area whose horizontal bar is checked; the cast
    // yields null if that layout changes.
    auto* bar = qobject_cast<QAbstractScrollArea*>(view->parentWidget())->horizontalScrollBar();
    bar->setValue(0);
    const auto turn = [&](int notches) {
        const QPointF at(view->width() / 2.0, view->height() / 2.0);
        // Each notch is 120 units of vertical angle delta; a negative delta, a wheel turned
        // towards the user, is expected to scroll the horizontal bar right.
        QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
    };
    turn(-1);
    EXPECT_GT(bar->value(), 0);
    // Twenty notches exceed the range, so the value must stop at the maximum rather than
    // overshoot.
    turn(-20);
    EXPECT_EQ(bar->value(), bar->maximum());
    turn(20);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ShellTest, HighlightsAndTheBackButtonFollowTheSelectionAndTheWidth)
{
    container->notifier(gateProvider).open(shopLogin());
    ShopShell shell(*container);
    test::showWindow(shell, {800, 700});
    struct Case {
        ShopDestination destination;
        int width;
        bool back;
        QStringList highlighted;
    };
    // Back appears only at narrow widths for destinations without a bottom-bar item, which then
    // highlight nav_more; at 1200 a destination with its own row highlights it (maintenance),
    // others highlight rail_more (audit, ask).
    const Case cases[] = {
        {ShopDestination::dashboard, 800, false, {"nav_dashboard"}},
        {ShopDestination::audit, 800, true, {"nav_more"}},
        {ShopDestination::audit, 1200, false, {"rail_more"}},
        {ShopDestination::maintenance, 800, true, {"nav_more"}},
        {ShopDestination::maintenance, 1200, false, {"rail_maintenance"}},
        {ShopDestination::ask, 1200, false, {"rail_more"}},
        {ShopDestination::reports, 800, false, {"nav_reports"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.destination.name()) + " at " + std::to_string(c.width));
        test::resizeWindow(shell, {c.width, 700});
        select(c.destination);
        EXPECT_EQ(control(shell, "back").exists(), c.back);
        EXPECT_EQ(checkedKeys(shell, "rail_") + checkedKeys(shell, "nav_"), c.highlighted);
        // The page's key is "page_" followed by the destination's name, which ties each case to
        // the page actually built.
        EXPECT_TRUE(control(shell, "page_" + QString::fromUtf8(c.destination.name().data())).exists());
    }

    // Back on a narrow window with audit selected shows More; growing the window hides it at once.
    test::resizeWindow(shell, {800, 700});
    select(ShopDestination::audit);
    // Back from audit leaves it for More, which then needs no back button itself.
    control(shell, "back").click();
    QCoreApplication::processEvents();
    EXPECT_EQ(selected(), ShopDestination::more);
    EXPECT_TRUE(control(shell, "page_more").exists());
    EXPECT_FALSE(control(shell, "back").exists());
    select(ShopDestination::staff);
    EXPECT_TRUE(control(shell, "back").exists());
    // 1000 is above the 960 line, so the sidebar returns and back goes away at once, with staff
    // still selected.
    test::resizeWindow(shell, {1000, 700});
    EXPECT_FALSE(control(shell, "back").exists());
}

TEST_F(ShellTest, EachChangeOfDestinationBuildsAFreshPage)
{
    container->notifier(gateProvider).open(shopLogin());
    ShopShell shell(*container);
    test::showWindow(shell, {1200, 700});
    QPointer<QWidget> dashboard = control(shell, "page_dashboard").widget();
    ASSERT_TRUE(dashboard);
    control(shell, "rail_rentals").click();
    QCoreApplication::processEvents();
    EXPECT_EQ(selected(), ShopDestination::rentals);
    EXPECT_TRUE(checked(shell, "rail_rentals"));
    QPointer<QWidget> rentals = control(shell, "page_rentals").widget();
    ASSERT_TRUE(rentals);
    EXPECT_FALSE(control(shell, "page_dashboard").exists());
    // The QPointer turns null once the old page is destroyed; waiting allows that destruction to
    // happen after the switch rather than during it.
    EXPECT_TRUE(test::waitUntil([&] { return dashboard.isNull(); }));

    // Choosing the selected row again changes nothing and keeps the page.
    control(shell, "rail_rentals").click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(checked(shell, "rail_rentals"));
    // The same widget pointer shows the page was not rebuilt by re-choosing the selected row.
    EXPECT_EQ(control(shell, "page_rentals").widget(), rentals.data());

    // Through the bottom bar as well.
    test::resizeWindow(shell, {700, 700});
    control(shell, "nav_customers").click();
    QCoreApplication::processEvents();
    EXPECT_EQ(selected(), ShopDestination::customers);
    EXPECT_TRUE(checked(shell, "nav_customers"));
    EXPECT_TRUE(control(shell, "page_customers").exists());
    EXPECT_EQ(control(shell, "page_customers").accessibleName(), "Customers");
}

TEST_F(ShellTest, SignOutLeavesTheFrameAndResetsTheDestination)
{
    container->notifier(gateProvider).open(shopLogin());
    select(ShopDestination::payments);
    auto shell = std::make_unique<ShopShell>(*container);
    test::showWindow(*shell, {1200, 700});
    auto signOut = control(*shell, "sign_out");
    EXPECT_EQ(signOut.toolTip(), "Sign out");
    EXPECT_EQ(signOut.accessibleName(), "Sign out");
    signOut.click();
    // Signing out changes the gate and resets the destination to dashboard before any event is
    // processed; only the title's fallback needs processEvents.
    EXPECT_TRUE(std::holds_alternative<ShopSignedOut>(container->read(gateProvider)));
    EXPECT_EQ(selected(), ShopDestination::dashboard);
    QCoreApplication::processEvents();
    EXPECT_EQ(control(*shell, "shop_title").text(), "Kelbrook Rental"); // no session any more
    shell.reset();
}

TEST_F(ShellTest, ThePlatformFrameListsOnlyWhatThePermissionsAllow)
{
    // With only the audit permission, users is selected yet not allowed, which the following
    // checks rely on.
    container->notifier(gateProvider).open(operatorLogin({"platform.audit.view"}));
    container->notifier(platformDestinationProvider).setState(PlatformDestination::users);
    PlatformShell shell(*container);
    test::showWindow(shell, {1200, 700});
    EXPECT_EQ(control(shell, "platform_title").text(), "Platform");
    EXPECT_EQ(test::keysWithPrefix(shell, "rail_"), (QStringList{"rail_dashboard", "rail_audit"}));
    // Users is not allowed: dashboard is shown, and the selection itself is left alone.
    EXPECT_TRUE(control(shell, "page_dashboard").exists());
    EXPECT_EQ(checkedKeys(shell, "rail_"), QStringList{"rail_dashboard"});
    // The provider still holds users; only what is shown falls back to dashboard.
    EXPECT_EQ(container->read(platformDestinationProvider), PlatformDestination::users);
    EXPECT_FALSE(control(shell, "back").exists());

    // 959 is below the line, so the platform frame also switches to its bottom bar with the same
    // two allowed items.
    test::resizeWindow(shell, {959, 700});
    EXPECT_EQ(test::keysWithPrefix(shell, "nav_"), (QStringList{"nav_dashboard", "nav_audit"}));
    control(shell, "nav_audit").click();
    QCoreApplication::processEvents();
    EXPECT_EQ(container->read(platformDestinationProvider), PlatformDestination::audit);
    EXPECT_TRUE(control(shell, "page_audit").exists());
    EXPECT_EQ(checkedKeys(shell, "nav_"), QStringList{"nav_audit"});
    EXPECT_FALSE(control(shell, "back").exists());

    // Every permission: all nine, in order.
    container->notifier(gateProvider)
        .open(operatorLogin({"platform.shops.manage", "platform.kyc.manage", "platform.risk.manage",
                             "platform.users.manage", "platform.settings.manage", "platform.audit.view"}));
    // Reopening the gate with more permissions updates the open frame without rebuilding it.
    QCoreApplication::processEvents();
    EXPECT_EQ(test::keysWithPrefix(shell, "nav_"),
              (QStringList{"nav_dashboard", "nav_shops", "nav_customers", "nav_kyc", "nav_risk", "nav_reports",
                           "nav_users", "nav_settings", "nav_audit"}));
}

TEST_F(ShellTest, NavigationWorksFromTheKeyboard)
{
    container->notifier(gateProvider).open(shopLogin());
    ShopShell shell(*container);
    test::showWindow(shell, {1200, 700});
    // The focus lands on the selected row when the frame shows.
    ASSERT_TRUE(control(shell, "rail_dashboard").hasFocus());
    // Arrows move the focus only; Enter or Space chooses.
    test::pressKey(Qt::Key_Down);
    test::pressKey(Qt::Key_Down);
    // Two Down presses from dashboard pass rentals and land on bookings, while the selection stays
    // dashboard; Up then Return selects rentals.
    ASSERT_TRUE(control(shell, "rail_bookings").hasFocus());
    EXPECT_EQ(selected(), ShopDestination::dashboard);
    test::pressKey(Qt::Key_Up);
    test::pressKey(Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(selected(), ShopDestination::rentals);
    // End jumps to the last row, rail_more.
    test::pressKey(Qt::Key_End);
    EXPECT_TRUE(control(shell, "rail_more").hasFocus());
    test::pressKey(Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(selected(), ShopDestination::more);

    // The bottom bar the same way, sideways.
    test::resizeWindow(shell, {700, 700});
    control(shell, "nav_dashboard").widget()->setFocus();
    test::pressKey(Qt::Key_Right);
    // The bottom bar ignores vertical arrows, so focus stays on nav_rentals.
    test::pressKey(Qt::Key_Down); // across the bar only
    ASSERT_TRUE(control(shell, "nav_rentals").hasFocus());
    EXPECT_EQ(selected(), ShopDestination::more);
    test::pressKey(Qt::Key_Enter);
    QCoreApplication::processEvents();
    EXPECT_EQ(selected(), ShopDestination::rentals);

    // Enter on the sign-out action signs out, as Space does.
    control(shell, "sign_out").widget()->setFocus();
    test::pressKey(Qt::Key_Return);
    EXPECT_TRUE(std::holds_alternative<ShopSignedOut>(container->read(gateProvider)));
}

TEST_F(ShellTest, EveryTabStopIsAVisibleControl)
{
    container->notifier(gateProvider).open(shopLogin());
    // A new shell is built for each width over the same signed-in container.
    for (int width : {1200, 700}) {
        SCOPED_TRACE(width);
        ShopShell shell(*container);
        test::showWindow(shell, {width, 700});
        QStringList stops;
        QWidget* first = test::focusedWidget();
        ASSERT_NE(first, nullptr);
        // Tabs until focus returns to where it started, capped at 40 presses so a cycle that never
        // closes still ends; each stop must carry an object name.
        for (int k = 0; k < 40; ++k) {
            test::pressKey(Qt::Key_Tab);
            QWidget* now = test::focusedWidget();
            ASSERT_NE(now, nullptr);
            EXPECT_FALSE(now->objectName().isEmpty()) << now->metaObject()->className();
            stops << now->objectName();
            if (now == first)
                break;
        }
        EXPECT_TRUE(stops.contains("sign_out"));
    }
}

TEST_F(ShellTest, ALowWindowScrollsTheSidebarToKeepTheSelectedRowInView)
{
    container->notifier(gateProvider).open(shopLogin());
    ShopShell shell(*container);
    // 480 high is too low for all 13 rows, so the sidebar must scroll.
    test::showWindow(shell, {1200, 480});
    QWidget* more = control(shell, "rail_more").widget();
    // The row's great-grandparent is taken to be the scroll area; a null cast fails the assertion
    // below.
    auto* area = qobject_cast<QAbstractScrollArea*>(more->parentWidget()->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->verticalScrollBar()->isVisible()); // it shows that the rows go on
    select(ShopDestination::more);
    QCoreApplication::processEvents();
    const QRect shown = area->viewport()->rect();
    const QRect row(more->mapTo(area->viewport(), QPoint(0, 0)), more->size());
    EXPECT_TRUE(shown.contains(row)) << row.y() << " in " << shown.height();
}

TEST_F(ShellTest, TheRentalsDestinationCountsTheDraftsWaitingOnThisMachine)
{
    container->notifier(gateProvider).open(shopLogin());
    ShopShell shell(*container);
    test::showWindow(shell, {1200, 700});
    QCoreApplication::processEvents();
    // The badge is absent, not "0", when nothing waits.
    EXPECT_FALSE(control(shell, "badge_rentals").exists()); // none at 0
    auto store = container->read(shopStoreProvider);
    std::vector<ShopDraft> saved;
    for (int k = 0; k < 3; ++k) {
        saved.push_back(test::runTask(
            store->saveDraft("1", "return", Json{{"rental_id", "3001"}, {"condition", "GOOD"}}, "Return")));
        // Invalidating after each save makes the drafts provider reload, so the badge can reach 3.
        container->invalidate(draftsProvider);
    }
    ASSERT_TRUE(test::waitUntil([&] { return control(shell, "badge_rentals").text() == "3"; }));
    EXPECT_FALSE(control(shell, "badge_alert_rentals").exists());
    EXPECT_EQ(control(shell, "rail_rentals").accessibleName(), "Rentals, 3 drafts waiting");

    // A draft the shop refused can no longer be sent: it is counted apart.
    test::runTask(store->noteResult(saved[0].id, "Rental closed.", "conflict"));
    container->invalidate(draftsProvider);
    ASSERT_TRUE(test::waitUntil([&] { return control(shell, "badge_rentals").text() == "2"; }));
    EXPECT_EQ(control(shell, "badge_alert_rentals").text(), "1");
    EXPECT_EQ(control(shell, "rail_rentals").accessibleName(), "Rentals, 2 drafts waiting, 1 draft refused");
    test::resizeWindow(shell, {700, 700});
    EXPECT_EQ(control(shell, "badge_rentals").text(), "2");
    EXPECT_EQ(control(shell, "badge_alert_rentals").text(), "1");
    // On the bottom bar the badges belong to the nav item and must not overlap each other.
    EXPECT_EQ(control(shell, "badge_rentals").widget()->parentWidget(), control(shell, "nav_rentals").widget());
    EXPECT_FALSE(control(shell, "badge_rentals")
                     .widget()
                     ->geometry()
                     .intersects(control(shell, "badge_alert_rentals").widget()->geometry()));
}

} // namespace
} // namespace kelbrook
