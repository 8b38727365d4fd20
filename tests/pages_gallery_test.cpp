// The pages of reports, a report's detail, accounting, maintenance, the assistant (with rows and with
// the SQL refusal) and the platform console as the root shows them inside their frames, in both
// themes at a narrow and a wide width, against the sandbox service. The pictures are kept in
// <test folder>/screenshots for looking at; the test checks that each page shows its data.

#include "kelbrook_app.h"

#include "core/navigation/platform_destination.h"
#include "core/navigation/shop_destination.h"
#include "core/panels/page_navigator.h"
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "support/run_task.h"
#include "support/ui/sandbox_container.h"
#include "support/ui/ui_driver.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace kelbrook {
namespace {

using test::control;

struct Look {
    ThemeMode mode;
    int width;
    const char* name;
};

constexpr Look kLooks[] = {
    {ThemeMode::light, 1280, "light_1280"},
    {ThemeMode::light, 400, "light_400"},
    {ThemeMode::dark, 1280, "dark_1280"},
    {ThemeMode::dark, 400, "dark_400"},
};

class PagesGalleryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        loadIconFont(QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont"));
    }
    void TearDown() override { AppTheme::light().apply(*qobject_cast<QApplication*>(QCoreApplication::instance())); }

    std::vector<Override> temporaryDatabase()
    {
        auto path = [dir = folder.path().toStdString()]() -> std::optional<std::string> { return dir; };
        return {databaseFoldersProvider.overrideWithValue(DatabaseFolders{path, path})};
    }

    // For each look: a root signed in as account, made ready by prepare (which waits for what it needs),
    // saved as <name>_<look>.png.
    void shoot(const char* name, const char* account, const std::function<bool(KelbrookApp&)>& prepare)
    {
        const QString folderPath = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(folderPath);
        for (const Look& look : kLooks) {
            SCOPED_TRACE(std::string(name) + " " + look.name);
            auto container =
                test::makeTestContainer(shop.baseUrl(), std::make_shared<ManualScheduler>(), temporaryDatabase());
            test::runTask(container->notifier(gateProvider).signIn(account, test::SandboxShop::password(account)));
            container->notifier(themeModeProvider).setState(look.mode);
            KelbrookApp root(*container);
            root.resize(look.width, 820);
            root.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
            currentContainer = container.get();
            ASSERT_TRUE(prepare(root));
            QTest::qWait(50);
            const QImage shot = root.grab().toImage();
            shot.save(
                QStringLiteral("%1/%2_%3.png").arg(folderPath, QString::fromUtf8(name), QString::fromUtf8(look.name)));
            const Argb surface =
                look.mode == ThemeMode::dark ? AppTheme::dark().scheme().surface : AppTheme::light().scheme().surface;
            EXPECT_EQ(shot.pixelColor(shot.width() - 3, shot.height() / 2).rgb(), AppTheme::color(surface).rgb());
        }
    }

    void select(ShopDestination destination) { currentContainer->notifier(destinationProvider).setState(destination); }
    void select(PlatformDestination destination)
    {
        currentContainer->notifier(platformDestinationProvider).setState(destination);
    }

    QTemporaryDir folder;
    test::SandboxShop shop;
    ProviderContainer* currentContainer = nullptr;
};

TEST_F(PagesGalleryTest, ShopPages)
{
    shoot("reports", test::oneShopAccount, [&](KelbrookApp& root) {
        select(ShopDestination::reports);
        return bool(test::waitForControl(root, "report_kyc"));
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
