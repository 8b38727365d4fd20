// The counter's screens as the root shows them, in both themes at a narrow (400) and a wide (1280)
// width, against the sandbox shop: nothing of a page may reach past the window's right edge, and the
// pictures are kept in <test folder>/screenshots for looking at.

#include "core/navigation/shop_destination.h"
#include "core/panels/page_navigator.h"
#include "features/counter/handoff_screen.h"
#include "features/customers/new_customer_screen.h"
#include "features/scan/scan_screen.h"
#include "support/ui/gallery.h"

#include <gtest/gtest.h>

#include <functional>

namespace kelbrook {
namespace {

using test::control;

struct Shot {
    const char* name;
    // Brings the screen up inside the root; true once it shows what the picture is for.
    std::function<bool(ProviderContainer&, KelbrookApp&)> show;
};

bool selectPage(ProviderContainer& container, ShopDestination d, const char* ready, KelbrookApp& app)
{
    container.notifier(destinationProvider).setState(d);
    return test::waitUntil([&] { return control(app, ready).exists(); });
}

bool pushPage(KelbrookApp& app, QWidget* page, const QString& title, const char* ready)
{
    app.navigator()->push(page, title);
    return test::waitUntil([&] { return control(app, ready).exists(); });
}

const Shot shots[] = {
    {"dashboard",
     [](ProviderContainer& c, KelbrookApp& app) {
         return selectPage(c, ShopDestination::dashboard, "today_rental_count", app);
     }},
    // The day's board under the quick actions, its figures and the rentals due today in.
    {"dashboard_board",
     [](ProviderContainer& c, KelbrookApp& app) {
         if (!selectPage(c, ShopDestination::dashboard, "board_overdue_count", app))
             return false;
         return test::waitUntil(
             [&] { return control(app, "board_due_today").exists() || control(app, "empty_state").exists(); });
     }},
    {"board_overdue",
     [](ProviderContainer& c, KelbrookApp& app) {
         if (!selectPage(c, ShopDestination::dashboard, "board_overdue_count", app))
             return false;
         control(app, "board_overdue_count").click();
         return test::waitUntil([&] { return control(app, "record_3013").exists(); });
     }},
    {"rental_reminder",
     [](ProviderContainer& c, KelbrookApp& app) {
         if (!selectPage(c, ShopDestination::rentals, "record_3012", app))
             return false;
         control(app, "record_3012").click();
         return test::waitUntil([&] { return control(app, "whatsapp_reminder").exists(); });
     }},
    {"customer_history",
     [](ProviderContainer& c, KelbrookApp& app) {
         if (!selectPage(c, ShopDestination::customers, "record_1010", app))
             return false;
         control(app, "record_1010").click();
         return test::waitUntil([&] { return control(app, "history_3004").exists(); });
     }},
    {"equipment_labels",
     [](ProviderContainer& c, KelbrookApp& app) {
         return selectPage(c, ShopDestination::equipment, "record_2001", app)
                && control(app, "equipment_labels").exists();
     }},
    {"more",
     [](ProviderContainer& c, KelbrookApp& app) { return selectPage(c, ShopDestination::more, "more_ask", app); }},
    {"settings", [](ProviderContainer& c,
                    KelbrookApp& app) { return selectPage(c, ShopDestination::settings, "shop_details", app); }},
    // The filter above the rentals: one customer's, then none.
    {"rent_in_filter",
     [](ProviderContainer& c, KelbrookApp& app) {
         if (!pushPage(app, new HandoffScreen(c, false), HandoffScreen::title(false), "handoff_3006"))
             return false;
         control(app, "record_filter").type("manoj");
         return test::waitUntil([&] { return !control(app, "handoff_3005").exists(); });
     }},
    {"rent_out_filter_no_match",
     [](ProviderContainer& c, KelbrookApp& app) {
         if (!pushPage(app, new HandoffScreen(c, true), HandoffScreen::title(true), "record_filter"))
             return false;
         control(app, "record_filter").type("no such customer");
         return control(app, "record_no_match").exists();
     }},
    {"rent_out",
     [](ProviderContainer& c, KelbrookApp& app) {
         if (!pushPage(app, new HandoffScreen(c, true), HandoffScreen::title(true), "handoff_3002"))
             return false;
         control(app, "handoff_3002").click();
         control(app, "agreement_accepted").click();
         control(app, "rent_out_submit").click();
         return control(app, "handoff_error").exists();
     }},
    // After a rent-out, with the receipt on offer (each look rents out the next ready rental).
    {"rent_out_done",
     [](ProviderContainer& c, KelbrookApp& app) {
         app.navigator()->push(new HandoffScreen(c, true), HandoffScreen::title(true));
         if (!test::waitUntil([&] { return !test::keysWithPrefix(app, "handoff_30").isEmpty(); }))
             return false;
         const QStringList ready = test::keysWithPrefix(app, "handoff_30");
         if (ready.isEmpty())
             return false;
         control(app, ready.first()).click();
         control(app, "agreement_accepted").click();
         control(app, "deposit_received").click();
         control(app, "rent_out_submit").click();
         // The receipt on offer and the list reloaded without the rental.
         return test::waitUntil(
             [&] { return control(app, "handoff_receipt").exists() && !control(app, ready.first()).exists(); });
     }},
    {"rent_in",
     [](ProviderContainer& c, KelbrookApp& app) {
         if (!pushPage(app, new HandoffScreen(c, false), HandoffScreen::title(false), "handoff_3014"))
             return false;
         control(app, "handoff_3014").click();
         return control(app, "rent_in_submit").exists();
     }},
    {"rent_in_overdue",
     [](ProviderContainer& c, KelbrookApp& app) {
         if (!pushPage(app, new HandoffScreen(c, false), HandoffScreen::title(false), "handoff_3012"))
             return false;
         control(app, "handoff_3012").click();
         return test::waitUntil([&] { return control(app, "whatsapp_reminder").exists(); });
     }},
    {"new_customer",
     [](ProviderContainer& c, KelbrookApp& app) {
         if (!pushPage(app, new NewCustomerScreen(c), NewCustomerScreen::title(), "customer_name"))
             return false;
         control(app, "customer_name").type("Asha Patil");
         control(app, "customer_mobile").type("98765 4321");
         control(app, "customer_save").click();
         return control(app, "customer_error").exists();
     }},
    {"scan",
     [](ProviderContainer& c, KelbrookApp& app) {
         if (!pushPage(app, new ScanScreen(c), ScanScreen::title(), "scan_query"))
             return false;
         control(app, "scan_query").type("KR:1:EQ-PN-00");
         control(app, "scan_lookup").click();
         // The machine's rental under the field, as well as the machines' list under it.
         return test::waitUntil(
             [&] { return control(app, "scan_take_back").exists() && control(app, "record_2001").exists(); });
     }},
};

// Every visible widget of the shown page (a pushed page, or the frame's page of the destination;
// the frame's bottom bar scrolls sideways on purpose) lies within the window's width.
void expectNothingPastTheRightEdge(ProviderContainer& container, KelbrookApp& app)
{
    QWidget* page = app.navigator()->currentPage();
    if (app.navigator()->depth() == 0) {
        const std::string_view name = container.read(destinationProvider).name();
        page = control(app, "page_" + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))).widget();
    }
    ASSERT_NE(page, nullptr);
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&app) || w->width() == 0 || qobject_cast<QWidget*>(w->parent()) == nullptr)
            continue;
        if (w->parentWidget()->inherits("QScrollBar") || w->inherits("QScrollBar"))
            continue;
        const int right = w->mapTo(&app, QPoint(w->width(), 0)).x();
        EXPECT_LE(right, app.width()) << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
}

TEST(ScreensGalleryTest, CounterScreensInBothThemesAtBothWidths)
{
    test::Gallery gallery(860);
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        gallery.inEachLook(test::oneShopAccount, [&](test::GalleryScene& scene) {
            ASSERT_TRUE(shot.show(scene.container(), scene.root()));
            scene.save(QString::fromUtf8(shot.name));
            expectNothingPastTheRightEdge(scene.container(), scene.root());
        });
    }
}

} // namespace
} // namespace kelbrook
