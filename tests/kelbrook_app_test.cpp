/*
 * Tests KelbrookApp, the root widget, over a ProviderContainer. Each change of the gate provider's
 * state puts a new home screen in its PageNavigator and drops the old screen and any pushed pages.
 * A change of theme mode swaps the application palette behind a fading snapshot while keeping the
 * home screen. A close request first counts the current shop's unsent drafts: if there are any, it
 * asks once in a message box and emits closeApproved only after Close. settle lets queued work run
 * between a state change and the checks that follow it.
 */
#include "kelbrook_app.h"

#include "core/panels/page_navigator.h"
#include "core/session/gate_controller.h"
#include "core/theme/app_theme.h"
#include "features/auth/choose_shop_screen.h"
#include "features/auth/login_screen.h"
#include "features/shell/platform_shell.h"
#include "features/shell/shop_shell.h"
#include "support/run_task.h"
#include "support/ui/signed_in_shop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace kelbrook {
namespace {

// Only the companies and the platform permissions vary. In the tests below, two companies lead to
// the choose-shop screen, and no companies with a platform permission lead to the platform shell.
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
        // Puts the light theme back on the application so that a test that switched to dark does
        // not leave its palette for the next test.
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
    // A QPointer becomes null when its widget is deleted, which later shows that each replaced
    // screen was really destroyed.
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
    // The gate change also clears the navigator's stack, so the page pushed above is gone and the
    // new home is current.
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
    // The snapshot is a direct QLabel child of the root. It must be gone within 3 s, well after
    // its 200 ms fade.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return root.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly) == nullptr; }, 3000));
    root.removeEventFilter(&watch);

    mode.setState(ThemeMode::light);
    settle();
    EXPECT_FALSE(root.darkThemeApplied());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppTheme::color(0xFFF6F1E7));

    mode.setState(ThemeMode::system);
    settle();
    // The system mode follows whatever the platform reports, so this checks agreement rather than
    // a fixed value.
    EXPECT_EQ(root.darkThemeApplied(), KelbrookApp::systemPrefersDark());
}

TEST(KelbrookAppCloseTest, TheDraftCountIsNamedInTheSingularAndThePlural)
{
    EXPECT_EQ(KelbrookApp::unsentDraftsText(3).toStdString(),
              "3 drafts are not sent yet. They stay on this computer and can be sent after signing in.");
    EXPECT_EQ(KelbrookApp::unsentDraftsText(1).toStdString(),
              "1 draft is not sent yet. It stays on this computer and can be sent after signing in.");
}

// The question the root asks before the window closes, once it has counted the drafts.
QMessageBox* closeQuestion(KelbrookApp& root)
{
    // Polls for up to 5 s for a visible box named close_with_drafts. If none shows, it returns the
    // last box found, possibly hidden, or null.
    QMessageBox* box = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            box = root.findChild<QMessageBox*>(QStringLiteral("close_with_drafts"));
            return box && box->isVisible();
        },
        5000);
    return box;
}

TEST(KelbrookAppCloseTest, ClosingWithUnsentDraftsAsksOnceAndClosesOnlyOnClose)
{
    test::SignedInShop shop;
    const std::shared_ptr<ShopStore> store = shop.container().read(shopStoreProvider);
    for (const char* rental : {"3001", "3002", "3003"})
        test::runTask(store->saveDraft("1", "return", Json{{"rental_id", rental}, {"condition", "GOOD"}}, "Return"));
    // A draft the service refused is not waiting to be sent; another shop's drafts are not this one's.
    const ShopDraft refused =
        test::runTask(store->saveDraft("1", "return", Json{{"rental_id", "3004"}, {"condition", "GOOD"}}, "Return"));
    test::runTask(store->noteResult(refused.id, std::string("Machine is not available."), ShopStore::conflict));
    test::runTask(store->saveDraft("2", "return", Json{{"rental_id", "3005"}, {"condition", "GOOD"}}, "Return"));

    KelbrookApp root(shop.container());
    root.show();
    QSignalSpy approved(&root, &KelbrookApp::closeApproved);
    // false means the close is held back while the drafts are counted and the question is asked.
    EXPECT_FALSE(root.closeRequested());
    QMessageBox* box = closeQuestion(root);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(),
              "3 drafts are not sent yet. They stay on this computer and can be sent after signing in.");
    // A second close while the question is open asks nothing more.
    EXPECT_FALSE(root.closeRequested());
    EXPECT_EQ(root.findChildren<QMessageBox*>().size(), 1);

    // Cancel keeps the window.
    QPointer<QMessageBox> first(box);
    box->findChild<QPushButton*>(QStringLiteral("close_with_drafts_cancel"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !first; }, 2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(approved.count(), 0);

    // Close closes; the drafts are still stored.
    EXPECT_FALSE(root.closeRequested());
    box = closeQuestion(root);
    ASSERT_NE(box, nullptr);
    box->findChild<QPushButton*>(QStringLiteral("close_with_drafts_close"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return approved.count() == 1; }, 2000));
    EXPECT_TRUE(root.closeRequested());
    // Choosing Close does not discard anything: shop "1" still has its three pending drafts.
    EXPECT_EQ(test::runTask(store->pending("1")).size(), 3u);
}

TEST(KelbrookAppCloseTest, WithNoDraftWaitingOrSignedOutTheWindowClosesWithoutAQuestion)
{
    test::SignedInShop shop;
    KelbrookApp root(shop.container());
    QSignalSpy approved(&root, &KelbrookApp::closeApproved);
    // Even with no drafts, the first request returns false, and approval comes later once the
    // count finds none.
    EXPECT_FALSE(root.closeRequested()); // the drafts are counted first
    EXPECT_TRUE(QTest::qWaitFor([&] { return approved.count() == 1; }, 5000));
    EXPECT_EQ(root.findChild<QMessageBox*>(), nullptr);

    ProviderContainer signedOut;
    KelbrookApp other(signedOut);
    // With no signed-in shop there is nothing to count, so the close is allowed at once.
    EXPECT_TRUE(other.closeRequested());
}

} // namespace
} // namespace kelbrook
