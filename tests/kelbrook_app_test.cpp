#include "kelbrook_app.h"

#include "core/panels/page_navigator.h"
#include "core/session/gate_controller.h"
#include "core/theme/app_theme.h"
#include "features/auth/choose_shop_screen.h"
#include "features/auth/login_screen.h"
#include "features/shell/platform_shell.h"
#include "features/shell/shop_shell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

namespace kelbrook {
namespace {

ShopLogin loginWith(std::vector<ShopCompany> companies, std::vector<std::string> permissions = {})
{
    ShopLogin login;
    login.accessToken = "token";
    login.userName = "Priya";
    login.companies = std::move(companies);
    login.platformPermissions = std::move(permissions);
    return login;
}

class KelbrookAppTest : public testing::Test {
protected:
    void TearDown() override
    {
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            AppTheme::light().apply(*app);
    }

    // Lets the queued render pass run.
    static void settle()
    {
        QTest::qWait(1);
        QCoreApplication::processEvents();
    }

    ProviderContainer container;
};

TEST_F(KelbrookAppTest, OneHomeScreenPerGateStateReplacedOnEveryChange)
{
    KelbrookApp root(container);
    PageNavigator* nav = root.navigator();
    QPointer<QWidget> signedOut = nav->home();
    ASSERT_TRUE(signedOut);
    EXPECT_NE(dynamic_cast<LoginScreen*>(signedOut.data()), nullptr);

    // A pushed page does not survive a change of the gate.
    QPointer<QWidget> pushed = new QLabel(QStringLiteral("pushed"));
    nav->push(pushed, QStringLiteral("Pushed"));
    ASSERT_EQ(nav->depth(), 1);

    auto& gate = container.notifier(gateProvider);
    gate.open(loginWith({{"1", "Sharma Tools"}, {"2", "Sharma Tools East"}}));
    settle();
    QPointer<QWidget> choose = nav->home();
    EXPECT_NE(choose, signedOut);
    EXPECT_NE(dynamic_cast<ChooseShopScreen*>(choose.data()), nullptr);
    EXPECT_EQ(nav->depth(), 0);
    EXPECT_EQ(nav->currentPage(), choose);

    gate.chooseCompany("2");
    settle();
    QPointer<QWidget> shop = nav->home();
    EXPECT_NE(shop, choose);
    EXPECT_NE(dynamic_cast<ShopShell*>(shop.data()), nullptr);

    gate.open(loginWith({}, {"platform.audit.view"}));
    settle();
    QPointer<QWidget> platform = nav->home();
    EXPECT_NE(platform, shop);
    EXPECT_NE(dynamic_cast<PlatformShell*>(platform.data()), nullptr);

    gate.setState(shopSignedOut);
    settle();
    EXPECT_NE(nav->home(), platform);
    EXPECT_NE(dynamic_cast<LoginScreen*>(nav->home()), nullptr);
    // The replaced screens and the pushed page are gone once the event loop has run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !signedOut && !choose && !shop && !platform && !pushed; }, 2000));
    EXPECT_FALSE(signedOut);
    EXPECT_FALSE(shop);
    EXPECT_FALSE(pushed);
}

TEST_F(KelbrookAppTest, ThemeModeSwitchesThemeWithAFadeAndKeepsTheHomeScreen)
{
    KelbrookApp root(container);
    root.resize(400, 300);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QWidget* home = root.navigator()->home();

    // The old look is laid over the new one as a picture that fades out over 200 ms: a child added
    // to the root for the change, gone again afterwards.
    struct ChildWatch : QObject {
        int added = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::ChildAdded)
                ++added;
            return false;
        }
    } watch;
    root.installEventFilter(&watch);

    auto& mode = container.notifier(themeModeProvider);
    mode.setState(ThemeMode::dark);
    settle();
    EXPECT_TRUE(root.darkThemeApplied());
    EXPECT_TRUE(AppTheme::current().isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppTheme::color(0xFF101614));
    EXPECT_EQ(root.navigator()->home(), home);
    EXPECT_GE(watch.added, 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return root.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly) == nullptr; }, 3000));
    root.removeEventFilter(&watch);

    mode.setState(ThemeMode::light);
    settle();
    EXPECT_FALSE(root.darkThemeApplied());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppTheme::color(0xFFF6F1E7));

    mode.setState(ThemeMode::system);
    settle();
    EXPECT_EQ(root.darkThemeApplied(), KelbrookApp::systemPrefersDark());
}

} // namespace
} // namespace kelbrook
