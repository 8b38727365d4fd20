// The real window through the pages a clerk uses, against the sandbox service, in both themes and at
// a narrow and a wide width. Each step is saved as a picture (build/<preset>/tests/screenshots/) for
// people to look at, and checked for what must hold in any theme: the page is drawn in the theme's
// surface colour and the details sheet dims what is behind it.

#include "kelbrook_app.h"

#include "core/navigation/shop_destination.h"
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"
#include "core/theme/app_theme.h"
#include "support/run_task.h"
#include "support/ui/sandbox_container.h"
#include "support/ui/ui_driver.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

using test::control;

class ScreenGallery : public ::testing::Test {
protected:
    static QString folder()
    {
        const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(path);
        return path;
    }
    void save(QWidget& root, const QString& name, bool dark, int width)
    {
        QTest::qWait(30); // the spinner's and the layouts' last frames
        root.grab().toImage().save(QStringLiteral("%1/%2_%3_%4.png")
                                       .arg(folder(), name, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                       .arg(width));
    }
};

TEST_F(ScreenGallery, RecordPagesTheDetailsSheetTheRentalsAndTheDraftForms)
{
    test::SandboxShop shop;
    for (bool dark : {false, true}) {
        for (int width : {400, 1280}) {
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + std::to_string(width));
            auto container = test::makeTestContainer(shop.baseUrl());
            container->notifier(themeModeProvider).setState(dark ? ThemeMode::dark : ThemeMode::light);
            test::runTask(container->notifier(gateProvider)
                              .signIn(test::oneShopAccount, test::SandboxShop::password(test::oneShopAccount)));
            KelbrookApp root(*container);
            test::showWindow(root, {width, 760});
            const QColor surface = AppTheme::color(AppTheme::current().scheme().surface);

            // The focus ring, once the keyboard moves the focus along the sidebar or the bottom bar.
            test::pressKey(width >= 960 ? Qt::Key_Down : Qt::Key_Right);
            ASSERT_TRUE(test::waitForControl(root, "focus_ring"));
            save(root, "focus_ring", dark, width);

            container->notifier(destinationProvider).setState(ShopDestination::customers);
            ASSERT_TRUE(test::waitForControl(root, "record_1001"));
            save(root, "record_page", dark, width);
            EXPECT_EQ(root.grab().toImage().pixelColor(width - 3, 100).rgb(), surface.rgb());

            control(root, "record_1001").click();
            ASSERT_TRUE(test::waitForControl(root, "details_title"));
            save(root, "record_details", dark, width);
            EXPECT_NE(root.grab().toImage().pixelColor(width - 3, 100).rgb(), surface.rgb()); // dimmed
            test::pressKey(Qt::Key_Escape);
            ASSERT_TRUE(test::waitUntil([&] { return !control(root, "details_title").exists(); }));

            auto store = container->read(shopStoreProvider);
            test::runTask(store->saveDraft("1", "return", Json{{"rental_id", "3001"}, {"condition", "GOOD"}},
                                           "Return · RN-PN-1001"));
            test::runTask(store->saveDraft("1", "payment",
                                           Json{{"rental_id", "3002"}, {"purpose", "DEPOSIT"}, {"method", "UPI"}},
                                           "Payment · DEPOSIT"));
            container->invalidate(draftsProvider);
            container->notifier(destinationProvider).setState(ShopDestination::rentals);
            ASSERT_TRUE(test::waitForControl(root, "record_3001"));
            ASSERT_TRUE(test::waitUntil([&] { return test::keysWithPrefix(root, "draft_").size() >= 5; }));
            save(root, "rentals", dark, width);

            for (const char* form : {"draft_rental", "draft_return", "draft_payment"}) {
                control(root, form).click();
                ASSERT_TRUE(test::waitForControl(root, "draft_save"));
                save(root, form, dark, width);
                test::pressKey(Qt::Key_Escape);
                ASSERT_TRUE(test::waitUntil([&] { return !control(root, "draft_save").exists(); }));
            }
        }
    }
    AppTheme::light().apply(*qobject_cast<QApplication*>(QCoreApplication::instance()));
}

} // namespace
} // namespace kelbrook
