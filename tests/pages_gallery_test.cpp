// The pages of reports, a report's detail, accounting, maintenance, the assistant (with rows and with
// the SQL refusal) and the platform console as the root shows them inside their frames, in both
// themes at a narrow and a wide width, against the sandbox service. The pictures are kept in
// <test folder>/screenshots for looking at; the test checks that each page shows its data.

#include "core/navigation/platform_destination.h"
#include "core/navigation/shop_destination.h"
#include "support/ui/gallery.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace kelbrook {
namespace {

using test::control;

class PagesGalleryTest : public ::testing::Test {
protected:
    // In each look: a root signed in as account, made ready by prepare (which waits for what it needs),
    // saved as <name>_<look>.png.
    void shoot(const char* name, const char* account, const std::function<bool(KelbrookApp&)>& prepare)
    {
        gallery.inEachLook(account, [&](test::GalleryScene& scene) {
            currentContainer = &scene.container();
            ASSERT_TRUE(prepare(scene.root()));
            const QImage shot = scene.save(QString::fromUtf8(name));
            const Argb surface = scene.look().mode == ThemeMode::dark ? AppTheme::dark().scheme().surface
                                                                      : AppTheme::light().scheme().surface;
            EXPECT_EQ(shot.pixelColor(shot.width() - 3, shot.height() / 2).rgb(), AppTheme::color(surface).rgb());
        });
    }

    void select(ShopDestination destination) { currentContainer->notifier(destinationProvider).setState(destination); }
    void select(PlatformDestination destination)
    {
        currentContainer->notifier(platformDestinationProvider).setState(destination);
    }

    test::Gallery gallery{820};
    ProviderContainer* currentContainer = nullptr;
};

TEST_F(PagesGalleryTest, ShopPages)
{
    shoot("reports", test::oneShopAccount, [&](KelbrookApp& root) {
        select(ShopDestination::reports);
        return bool(test::waitForControl(root, "report_kyc"));
    });
    // A report card with the keyboard's focus: one ring, the application's.
    shoot("reports_focus", test::oneShopAccount, [&](KelbrookApp& root) {
        select(ShopDestination::reports);
        if (!test::waitForControl(root, "report_kyc"))
            return false;
        control(root, "report_kyc").widget()->setFocus(Qt::OtherFocusReason);
        test::pressKey(Qt::Key_Backtab); // to the card before it
        return bool(test::waitForControl(root, "focus_ring"));
    });
    shoot("report_detail", test::oneShopAccount, [&](KelbrookApp& root) {
        select(ShopDestination::reports);
        if (!test::waitForControl(root, "report_revenue"))
            return false;
        control(root, "report_revenue").click();
        return bool(test::waitForControl(root, "figure_income_paise"));
    });
    shoot("accounting", test::oneShopAccount, [&](KelbrookApp& root) {
        select(ShopDestination::accounting);
        return test::waitForControl(root, "figure_income_paise") && test::waitForControl(root, "export_csv");
    });
    shoot("maintenance", test::oneShopAccount, [&](KelbrookApp& root) {
        select(ShopDestination::maintenance);
        return bool(test::waitForControl(root, "record_9001"));
    });
    shoot("ask_rows", test::oneShopAccount, [&](KelbrookApp& root) {
        select(ShopDestination::ask);
        if (!test::waitForControl(root, "ask_query"))
            return false;
        control(root, "ask_query").type("drill");
        control(root, "ask_submit").click();
        return bool(test::waitForControl(root, "ask_row"));
    });
    shoot("ask_sql", test::oneShopAccount, [&](KelbrookApp& root) {
        select(ShopDestination::ask);
        if (!test::waitForControl(root, "ask_query"))
            return false;
        control(root, "ask_query").type("SELECT full_name FROM customers");
        control(root, "ask_submit").click();
        return control(root, "error_message").text() == "A tool cannot run SQL.";
    });
}

TEST_F(PagesGalleryTest, PlatformPages)
{
    shoot("platform_dashboard", test::fullOperatorAccount, [&](KelbrookApp& root) {
        select(PlatformDestination::dashboard);
        return bool(test::waitForControl(root, "platform_gmv_paise"));
    });
    shoot("platform_reports", test::fullOperatorAccount, [&](KelbrookApp& root) {
        select(PlatformDestination::reports);
        return bool(test::waitForControl(root, "report_gmv_paise"));
    });
    shoot("platform_kyc", test::fullOperatorAccount, [&](KelbrookApp& root) {
        select(PlatformDestination::kyc);
        return bool(test::waitForControl(root, "record_500"));
    });
}

} // namespace
} // namespace kelbrook
