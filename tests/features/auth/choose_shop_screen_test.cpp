/*
 * Tests the page that lists the shops of an account belonging to more than one shop. The fixture
 * signs in with the sandbox's two-shop account, which leaves the gate in the choose-company state,
 * and builds the page from that state's login. Choosing a card moves the gate to signed in with
 * that company, and the other-account link signs out at once. Further tests check choosing by
 * keyboard, that the title lines up with the cards at narrow and wide widths, and that a cut shop
 * name keeps its full text as the card's tooltip, both on the page alone and inside the app root.
 */
#include "core/session/gate_controller.h"
#include "features/auth/choose_shop_screen.h"
#include "kelbrook_app.h"
#include "support/run_task.h"
#include "support/ui/sandbox_container.h"
#include "support/ui/ui_driver.h"

#include <gtest/gtest.h>

#include <variant>

namespace kelbrook {
namespace {

using test::control;
using test::SandboxShop;

class ChooseShopScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The page needs the login held in the choose-company state, so sign-in runs to completion
        // first.
        test::runTask(container->notifier(gateProvider)
                          .signIn(test::twoShopAccount, SandboxShop::password(test::twoShopAccount)));
        ASSERT_TRUE(std::holds_alternative<ShopChooseCompany>(gate()));
        screen = std::make_unique<ChooseShopScreen>(*container, std::get<ShopChooseCompany>(gate()).login);
        test::showWindow(*screen, {800, 600});
    }

    ShopGate gate() { return container->read(gateProvider); }

    SandboxShop shop;
    // Declared after the shop, whose baseUrl its initialiser reads.
    std::unique_ptr<ProviderContainer> container = test::makeTestContainer(shop.baseUrl());
    std::unique_ptr<ChooseShopScreen> screen;
};

TEST_F(ChooseShopScreenTest, ListsTheShopsInTheLoginsOrderAndOpensTheOneChosen)
{
    // Cards are keyed as shop_ plus the company id and appear in the login's order.
    EXPECT_EQ(test::keysWithPrefix(*screen, "shop_"), (QStringList{"shop_1", "shop_2"}));
    EXPECT_EQ(control(*screen, "shop_1").text().toStdString(), SandboxShop::shopName(1));
    EXPECT_EQ(control(*screen, "shop_2").accessibleName().toStdString(), SandboxShop::shopName(2));

    control(*screen, "shop_2").click();
    ASSERT_TRUE(std::holds_alternative<ShopSignedIn>(gate()));
    EXPECT_EQ(std::get<ShopSignedIn>(gate()).session.companyId, "2");
    EXPECT_EQ(std::get<ShopSignedIn>(gate()).session.companyName, SandboxShop::shopName(2));
}

TEST_F(ChooseShopScreenTest, UseADifferentAccountSignsOut)
{
    auto other = control(*screen, "use_different_account");
    EXPECT_EQ(other.text(), "Use a different account");
    other.click();
    EXPECT_TRUE(std::holds_alternative<ShopSignedOut>(gate())); // at once, before the service answers
    QCoreApplication::processEvents();
}

TEST_F(ChooseShopScreenTest, AShopCanBeChosenFromTheKeyboard)
{
    // The first card has focus when the page opens; Tab moves to the next card and Return chooses
    // it.
    ASSERT_TRUE(control(*screen, "shop_1").hasFocus());
    test::pressKey(Qt::Key_Tab);
    ASSERT_TRUE(control(*screen, "shop_2").hasFocus());
    test::pressKey(Qt::Key_Return);
    ASSERT_TRUE(std::holds_alternative<ShopSignedIn>(gate()));
    EXPECT_EQ(std::get<ShopSignedIn>(gate()).session.companyId, "2");
}

TEST_F(ChooseShopScreenTest, TheTitleStandsAboveTheCardsAndACutNameHasItsTooltip)
{
    // At both widths, left edges are compared in the page's own coordinates.
    for (int width : {400, 1280}) {
        SCOPED_TRACE(width);
        test::resizeWindow(*screen, {width, 600});
        QWidget* title = screen->findChild<QWidget*>(QStringLiteral("choose_shop_title"));
        QWidget* card = control(*screen, "shop_1").widget();
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->mapTo(screen.get(), QPoint()).x(), card->mapTo(screen.get(), QPoint()).x());
    }
    // Narrow enough to cut the longer name: its tooltip holds it in full; a name that fits has none.
    test::resizeWindow(*screen, {300, 600});
    EXPECT_EQ(control(*screen, "shop_1").toolTip().toStdString(), SandboxShop::shopName(1));
    test::resizeWindow(*screen, {1280, 600});
    EXPECT_TRUE(control(*screen, "shop_1").toolTip().isEmpty());
}

// The root opened at 400 px on the choice, as a clerk's narrow window shows it: the longer shop name
// is cut there, and its card holds it in full as the tooltip.
TEST(ChooseShopInTheRootTest, ACutNameAtFourHundredPixelsHasItsTooltip)
{
    SandboxShop shop;
    auto container = test::makeTestContainer(shop.baseUrl());
    test::runTask(
        container->notifier(gateProvider).signIn(test::twoShopAccount, SandboxShop::password(test::twoShopAccount)));
    KelbrookApp root(*container);
    test::showWindow(root, {400, 700});
    ASSERT_TRUE(test::waitForControl(root, "shop_1"));
    EXPECT_EQ(control(root, "shop_1").toolTip().toStdString(), SandboxShop::shopName(1));
}

} // namespace
} // namespace kelbrook
