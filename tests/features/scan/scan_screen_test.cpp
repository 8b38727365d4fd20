/*
 * Tests the scan page, which looks machines up by a typed asset number or QR text and lists what
 * it finds. The fixture puts a blank home page under a ScanScreen for a signed-in sandbox shop,
 * and lookUp types a query, presses Enter and waits until the screen is no longer busy. Service
 * faults stall or refuse requests, so the busy state, the error line and the kept results can all
 * be observed. A loopback-server test checks how the query is encoded, and another checks that a
 * machine's rental offers the right handoff.
 */
#include "core/panels/page_navigator.h"
#include "core/session/gate_controller.h"
#include "features/counter/handoff_screen.h"
#include "features/scan/scan_screen.h"
#include "support/loopback_server.h"
#include "support/ui/signed_in_shop.h"
#include "support/ui/ui_driver.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

using test::control;

class ScanScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A plain home page keeps the scan page at depth 1 and gives pop somewhere to go back to.
        navigator.setHome(new QWidget);
        test::showWindow(navigator, {800, 800});
        // Held in a QPointer, which turns null once the navigator deletes the popped page; the
        // tests wait on that.
        screen = new ScanScreen(shop.container());
        navigator.push(screen, ScanScreen::title());
    }

    // Types the query, presses Enter in the field and waits for the lookup to end; gives the error
    // line (empty when there is none).
    QString lookUp(const QString& query)
    {
        control(navigator, "scan_query").type(query);
        control(navigator, "scan_query").press(Qt::Key_Return);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(test::waitUntil([&] { return !screen->busy(); }));
        return control(navigator, "scan_error").text();
    }
    // Each result card is keyed "record_" plus the machine's id.
    QStringList results() { return test::keysWithPrefix(navigator, "record_"); }

    test::SignedInShop shop;
    PageNavigator navigator;
    QPointer<ScanScreen> screen;
};

TEST_F(ScanScreenTest, OpensOnTheQueryWithTheHelpTextAndNothingBelow)
{
    EXPECT_EQ(control(navigator, "page_title").text(), "Scan QR");
    EXPECT_EQ(control(navigator, "scan_help").text(),
              "Type the code printed on the machine. A camera scan can be added later.");
    EXPECT_TRUE(control(navigator, "scan_query").hasFocus());
    EXPECT_EQ(control(navigator, "scan_lookup").text(), "Look up");
    EXPECT_FALSE(control(navigator, "empty_state").exists());
    EXPECT_TRUE(results().isEmpty());
}

TEST_F(ScanScreenTest, FindsMachinesShowsNothingFoundAndRefusesABlankQuery)
{
    // Tab and the no-break space count as blank too; the stall proves that the refusal comes
    // before any request is sent.
    shop.service().setFaults({.stall = true}); // a blank query sends nothing, so nothing stalls
    EXPECT_EQ(lookUp(" \t\u00a0 "), "Enter the asset number or the QR text.");
    shop.service().setFaults({});

    // The surrounding spaces are trimmed before the lookup.
    EXPECT_EQ(lookUp("  EQ-PN-0001 "), "");
    EXPECT_EQ(results(), QStringList{"record_2001"});
    // The card's first line is the machine's name.
    EXPECT_EQ(control(navigator, "record_2001").text().section('\n', 0, 0), "Bosch GSB 550 Impact Drill");

    // Part of a QR text matches several machines, and the exact match is listed first.
    EXPECT_EQ(lookUp("KR:1:EQ-PN-00"), ""); // the QR label's text
    EXPECT_GT(results().size(), 1);
    EXPECT_EQ(results().front(), "record_2001");

    // A lookup that finds nothing clears the earlier results and shows the empty state.
    EXPECT_EQ(lookUp("no such machine"), "");
    EXPECT_TRUE(results().isEmpty());
    EXPECT_EQ(control(navigator, "empty_state").text(), "Nothing here yet.");
}

TEST_F(ScanScreenTest, EarlierResultsStayWhileALookupRunsAndAfterItFails)
{
    EXPECT_EQ(lookUp("EQ-PN-0001"), "");
    ASSERT_EQ(results(), QStringList{"record_2001"});

    // The stall holds the request open, so the running state can be inspected.
    shop.service().setFaults({.stall = true});
    control(navigator, "scan_query").type("drill");
    control(navigator, "scan_lookup").click();
    ASSERT_TRUE(screen->busy());
    EXPECT_EQ(control(navigator, "scan_lookup").text(), "Looking up");
    EXPECT_FALSE(control(navigator, "scan_lookup").isEnabled());
    EXPECT_FALSE(control(navigator, "scan_query").isEnabled());
    EXPECT_EQ(results(), QStringList{"record_2001"});
    // Refusing while the request is held makes the pending lookup end in the connection error.
    shop.service().setFaults({.refuse = true});
    EXPECT_TRUE(test::waitUntil([&] { return !screen->busy(); }));
    EXPECT_EQ(control(navigator, "scan_error").text(), "The shop could not be reached.");
    EXPECT_EQ(results(), QStringList{"record_2001"});
    EXPECT_TRUE(control(navigator, "scan_query").isEnabled());

    shop.service().setFaults({});
    EXPECT_EQ(lookUp("EQ-PN-0002"), "");
    EXPECT_EQ(results(), QStringList{"record_2002"});
    // A successful lookup removes the error line altogether, not just its text.
    EXPECT_FALSE(control(navigator, "scan_error").exists());
}

TEST_F(ScanScreenTest, AScanShowsItsCodeOnTheScanPageOnTopOrOnANewOne)
{
    // Closes the fixture's page so that openScan has to push a new one.
    navigator.pop();
    ASSERT_TRUE(test::waitUntil([&] { return screen.isNull(); }));
    QWidget* home = navigator.home();
    // Pushes a scan page over home with the code already in the field, and the lookup starts
    // without a click.
    openScan(shop.container(), home, "EQ-PN-0003");
    ASSERT_EQ(navigator.depth(), 1);
    screen = qobject_cast<ScanScreen*>(navigator.currentPage());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(control(navigator, "scan_query").text(), "EQ-PN-0003");
    ASSERT_TRUE(test::waitUntil([&] { return results() == QStringList{"record_2003"}; }));

    // With a scan page already on top, the code goes to that page, so the depth stays at 1.
    openScan(shop.container(), home, "EQ-PN-0004"); // the scan page on top takes the next code
    EXPECT_EQ(navigator.depth(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return results() == QStringList{"record_2004"}; }));
}

TEST_F(ScanScreenTest, APageClosedWhileLookingUpDoesNothingWithTheOutcome)
{
    shop.service().setFaults({.stall = true});
    control(navigator, "scan_query").type("drill");
    control(navigator, "scan_lookup").click();
    navigator.pop();
    // The page is gone while its request is still held.
    ASSERT_TRUE(test::waitUntil([&] { return screen.isNull(); }));
    shop.service().setFaults({});
    QTest::qWait(100); // the answer reaches the client, and nothing is left to show it
    // The answer arrives after the page is deleted and pushes nothing.
    EXPECT_EQ(navigator.depth(), 0);
}

// The query goes out in the form style: a space as "+", every other byte outside the unreserved set
// as "%" and two upper-case hex digits.
TEST(ScanQueryTest, TheTrimmedQueryIsSentAsAFormStyleQueryComponent)
{
    struct Case {
        const char* typed;
        const char* target;
    };
    // A space becomes "+", and "/", ":", "&", "=", "#", "%" and the bytes of "₹" are escaped,
    // while "-", "~", "_" and "." go as they are; leading and trailing spaces are trimmed.
    const Case cases[] = {
        {" EQ 12/B ", "/api/v1/equipment?q=EQ+12%2FB"},
        {"KR:1:EQ-PN-0001:2473", "/api/v1/equipment?q=KR%3A1%3AEQ-PN-0001%3A2473"},
        {"a&q=b#c%d", "/api/v1/equipment?q=a%26q%3Db%23c%25d"},
        {"\u20B9 ~_.", "/api/v1/equipment?q=%E2%82%B9+~_."},
    };
    test::LoopbackServer server;
    // Every lookup gets an empty list, so each one ends on the empty state.
    server.respond({200, R"({"data":[]})"});
    auto container = test::makeTestContainer(server.baseUrl());
    container->notifier(gateProvider).open(ShopLogin{"token-a", "refresh-a", "Priya", {{"1", "Sharma Tools"}}, {}});
    ScanScreen screen(*container);
    test::showWindow(screen, {800, 700});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        control(screen, "scan_query").type(QString::fromUtf8(c.typed));
        control(screen, "scan_lookup").click();
        ASSERT_TRUE(test::waitUntil([&] { return !screen.busy(); }));
        EXPECT_EQ(server.lastRequest().target, c.target);
        EXPECT_EQ(server.lastRequest().method, "GET");
        EXPECT_EQ(control(screen, "empty_state").text(), "Nothing here yet.");
    }
}

TEST_F(ScanScreenTest, AMachineWithARentalOffersItsHandoffWithTheRentalPicked)
{
    struct Case {
        const char* code;
        bool rentOut, takeBack;
        const char* said;
        const char* opened; // the rental the offered button picks
    };
    // The rental's state decides which button is offered, and which rental the handoff page picks.
    const Case cases[] = {
        {"EQ-PN-0001", true, false, "RN-PN-1001 is ready to rent out.", "handoff_3001"},
        {"EQ-PN-0014", false, true, "RN-PN-1014 is out with the customer.", "handoff_3014"},
        {"EQ-PN-0016", false, false, "", ""}, // its rental was returned: nothing to hand over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(lookUp(c.code), "");
        ASSERT_EQ(results().size(), 1);
        // With no rental, a short wait is expected to time out; the wait's result must match
        // whether a rentals line is expected.
        ASSERT_EQ(test::waitUntil([&] { return control(navigator, "scan_rentals").exists(); },
                                  std::chrono::milliseconds(c.said[0] ? 5000 : 300)),
                  c.said[0] != '\0');
        EXPECT_EQ(control(navigator, "scan_rent_out").exists(), c.rentOut);
        EXPECT_EQ(control(navigator, "scan_take_back").exists(), c.takeBack);
        if (!c.said[0])
            continue;
        EXPECT_EQ(control(navigator, "scan_rentals").text(), c.said);
        control(navigator, c.rentOut ? "scan_rent_out" : "scan_take_back").click();
        // The handoff page is pushed over the scan page.
        ASSERT_EQ(navigator.depth(), 2);
        auto* handoff = qobject_cast<HandoffScreen*>(navigator.currentPage());
        ASSERT_NE(handoff, nullptr);
        EXPECT_EQ(handoff->rentOut(), c.rentOut);
        // The offered rental comes pre-checked once the handoff page has loaded.
        ASSERT_TRUE(test::waitUntil([&] { return control(navigator, c.opened).isChecked(); }));
        EXPECT_TRUE(test::waitUntil(
            [&] { return control(navigator, c.rentOut ? "rent_out_submit" : "rent_in_submit").exists(); }));
        // Returns to the scan page for the next case.
        navigator.pop();
    }
}

} // namespace
} // namespace kelbrook
