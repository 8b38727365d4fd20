/*
 * MoreScreen shows one card per entry of moreDestinations, keyed "more_" plus the destination's
 * name, in that order. Clicking a card, or pressing Enter or Space on it, writes that destination
 * into destinationProvider, and the arrow keys move focus between cards. The container is empty,
 * so no server is involved.
 */
#include "core/navigation/shop_destination.h"
#include "features/more/more_screen.h"
#include "support/ui/sandbox_container.h"
#include "support/ui/ui_driver.h"

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

using test::control;

TEST(MoreScreenTest, OneCardPerMoreDestinationInOrderEachSelectingItsDestination)
{
    ProviderContainer container;
    MoreScreen screen(container);
    test::showWindow(screen, {800, 900});
    EXPECT_EQ(test::keysWithPrefix(screen, "more_"),
              (QStringList{"more_maintenance", "more_accounting", "more_staff", "more_branches", "more_settings",
                           "more_audit", "more_ask"}));
    EXPECT_EQ(control(screen, "more_audit").accessibleName(), "Audit log");
    for (ShopDestination d : moreDestinations) {
        SCOPED_TRACE(std::string(d.name()));
        // The destination is reset to "more" before each click, so each check sees a change that
        // only the click can have made.
        container.notifier(destinationProvider).setState(ShopDestination::more);
        // name() is used with its explicit size and converted from UTF-8 to build the key.
        control(screen, "more_" + QString::fromUtf8(d.name().data(), static_cast<qsizetype>(d.name().size()))).click();
        EXPECT_EQ(container.read(destinationProvider), d);
    }
}

TEST(MoreScreenTest, TheKeyboardMovesBetweenCardsAndEnterChooses)
{
    ProviderContainer container;
    MoreScreen screen(container);
    test::showWindow(screen, {800, 900});
    // Two presses of Down move focus from maintenance through accounting to staff, and Up returns
    // it to accounting.
    control(screen, "more_maintenance").widget()->setFocus(Qt::TabFocusReason);
    test::pressKey(Qt::Key_Down);
    test::pressKey(Qt::Key_Down);
    EXPECT_TRUE(control(screen, "more_staff").hasFocus());
    test::pressKey(Qt::Key_Up);
    EXPECT_TRUE(control(screen, "more_accounting").hasFocus());
    test::pressKey(Qt::Key_Return);
    EXPECT_EQ(container.read(destinationProvider), ShopDestination::accounting);
    // Down moves focus from accounting to staff, and Space chooses it just as Enter did.
    test::pressKey(Qt::Key_Down);
    test::pressKey(Qt::Key_Space);
    EXPECT_EQ(container.read(destinationProvider), ShopDestination::staff);
}

} // namespace
} // namespace kelbrook
