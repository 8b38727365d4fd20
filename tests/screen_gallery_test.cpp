// The real window through the pages a clerk uses, against the sandbox service, in both themes and at
// a narrow and a wide width. Each step is saved as a picture (build/<preset>/tests/screenshots/) for
// people to look at, and checked for what must hold in any theme: the page is drawn in the theme's
// surface colour and the details sheet dims what is behind it.

#include "core/navigation/shop_destination.h"
#include "core/sync/store_providers.h"
#include "support/ui/gallery.h"

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

using test::control;

TEST(ScreenGallery, RecordPagesTheDetailsSheetTheRentalsAndTheDraftForms)
{
    test::Gallery gallery(760);
    gallery.inEachLook(test::oneShopAccount, [](test::GalleryScene& scene) {
        ProviderContainer& container = scene.container();
        KelbrookApp& root = scene.root();
        const int width = scene.look().width;
        const QColor surface = AppTheme::color(AppTheme::current().scheme().surface);

        // The focus ring, once the keyboard moves the focus along the sidebar or the bottom bar, over
        // the dashboard with its figure in.
        ASSERT_TRUE(test::waitForControl(root, "today_rental_count"));
        test::pressKey(width >= 960 ? Qt::Key_Down : Qt::Key_Right);
        ASSERT_TRUE(test::waitForControl(root, "focus_ring"));
        scene.save("focus_ring");

        container.notifier(destinationProvider).setState(ShopDestination::customers);
        ASSERT_TRUE(test::waitForControl(root, "record_1001"));
        scene.save("record_page");
        EXPECT_EQ(root.grab().toImage().pixelColor(width - 3, 100).rgb(), surface.rgb());

        control(root, "record_1001").click();
        ASSERT_TRUE(test::waitForControl(root, "details_title"));
        scene.save("record_details");
        EXPECT_NE(root.grab().toImage().pixelColor(width - 3, 100).rgb(), surface.rgb()); // dimmed
        test::pressKey(Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return !control(root, "details_title").exists(); }));

        auto store = container.read(shopStoreProvider);
        test::runTask(
            store->saveDraft("1", "return", Json{{"rental_id", "3001"}, {"condition", "GOOD"}}, "Return · RN-PN-1001"));
        test::runTask(store->saveDraft("1", "payment",
                                       Json{{"rental_id", "3002"}, {"purpose", "DEPOSIT"}, {"method", "UPI"}},
                                       "Payment · DEPOSIT"));
        container.invalidate(draftsProvider);
        container.notifier(destinationProvider).setState(ShopDestination::rentals);
        ASSERT_TRUE(test::waitForControl(root, "record_3001"));
        ASSERT_TRUE(test::waitUntil([&] { return test::keysWithPrefix(root, "draft_").size() >= 5; }));
        scene.save("rentals");

        // The filter finds rentals by customer, then says when nothing matches.
        control(root, "record_3001").widget()->setFocus();
        test::pressKey(Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(test::waitForControl(root, "record_filter"));
        control(root, "record_filter").type("suresh");
        ASSERT_TRUE(test::waitUntil([&] { return !control(root, "record_3002").exists(); }));
        scene.save("rentals_filter");
        control(root, "record_filter").type("no such customer");
        ASSERT_TRUE(test::waitForControl(root, "record_no_match"));
        scene.save("rentals_filter_no_match");
        test::pressKey(Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return !control(root, "record_filter").exists(); }));

        for (const char* form : {"draft_rental", "draft_return", "draft_payment"}) {
            control(root, form).click();
            ASSERT_TRUE(test::waitForControl(root, "draft_save"));
            scene.save(form);
            test::pressKey(Qt::Key_Escape);
            ASSERT_TRUE(test::waitUntil([&] { return !control(root, "draft_save").exists(); }));
        }
    });
}

// The drafts on the rentals page: a run under way, its one line, a waiting draft with its reason on a
// line of its own, a refused draft and the count of refused ones, and the rentals from the saved copy
// with its time.
TEST(ScreenGallery, DraftsSendingRefusedAndTheSavedCopy)
{
    test::Gallery gallery(760);
    test::SandboxShop& shop = gallery.shop();
    gallery.inEachLook(test::oneShopAccount, [&shop](test::GalleryScene& scene) {
        ProviderContainer& container = scene.container();
        KelbrookApp& root = scene.root();
        auto store = container.read(shopStoreProvider);
        // A return of a rental that is not out: the shop refuses it for good.
        test::runTask(
            store->saveDraft("1", "return", Json{{"rental_id", "3001"}, {"condition", "GOOD"}}, "Return · RN-PN-1001"));
        test::runTask(store->saveDraft("1", "payment",
                                       Json{{"rental_id", "3005"}, {"purpose", "RENTAL"}, {"method", "CASH"}},
                                       "Payment · RENTAL"));
        container.invalidate(draftsProvider);
        container.notifier(destinationProvider).setState(ShopDestination::rentals);
        ASSERT_TRUE(test::waitForControl(root, "record_3001"));

        // Held by the shop: the spinner turns and the line counts.
        shop.service().setFaults({.stall = true});
        control(root, "sync_drafts").click();
        ASSERT_TRUE(
            test::waitUntil([&] { return control(root, "drafts_summary").text().startsWith("Sending draft"); }));
        scene.save("drafts_sending", test::GalleryScene::Spinners::shown);
        // Out of reach from here on: what was held fails, and the rest waits.
        shop.service().setFaults({.refuse = true});
        ASSERT_TRUE(
            test::waitUntil([&] { return !control(root, "drafts_sending").exists(); }, std::chrono::seconds(60)));
        scene.save("drafts_waiting");

        shop.service().setFaults({});
        control(root, "sync_drafts").click();
        ASSERT_TRUE(
            test::waitUntil([&] { return !control(root, "drafts_sending").exists(); }, std::chrono::seconds(30)));
        ASSERT_TRUE(test::waitForControl(root, "drafts_conflicts"));
        // The rentals reloaded after the run, no longer from the saved copy.
        test::waitUntil([&] { return !control(root, "cached_list").exists(); });
        scene.save("drafts_refused");

        // The shop out of reach: the rentals come from the saved copy, which says when it was saved.
        shop.service().setFaults({.refuse = true});
        container.invalidate(listProvider("/rentals"));
        ASSERT_TRUE(test::waitForControl(root, "cached_list_saved", std::chrono::seconds(30)));
        scene.save("rentals_saved_copy");
        shop.service().setFaults({});
    });
}

} // namespace
} // namespace kelbrook
