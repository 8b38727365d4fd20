/*
 * Drives the new-customer page through the page navigator as a user would: it finds controls by
 * their keys, types, clicks and presses keys, then checks both what the page shows and what the
 * signed-in shop's service stored. SetUp pushes one fresh screen over a blank home page before
 * each test. Tests that open another page reassign screen so that the helpers follow it. Service
 * faults are switched on and off around a save to hold the request open or make it fail, and
 * save() or a wait on busy() comes before any outcome is read.
 */
#include "core/panels/page_navigator.h"
#include "core/sync/store_providers.h"
#include "features/customers/new_customer_screen.h"
#include "support/ui/signed_in_shop.h"
#include "support/ui/ui_driver.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

using test::control;

class NewCustomerScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        navigator.setHome(new QWidget);
        test::showWindow(navigator, {800, 700});
        // The screen is built on the shop's container, so it uses the same service that the tests
        // inspect and fault.
        screen = new NewCustomerScreen(shop.container());
        navigator.push(screen, NewCustomerScreen::title());
    }

    // Types into both fields. A test that fills the same page twice expects the mobile field to
    // hold only the second text afterwards.
    void fill(const QString& name, const QString& mobile)
    {
        control(navigator, "customer_name").type(name);
        control(navigator, "customer_mobile").type(mobile);
    }
    // Saves and waits for the answer; gives the error line (empty when there is none).
    QString save()
    {
        control(navigator, "customer_save").click();
        // This is an expectation rather than an assertion, so a timeout is reported but the error
        // line is still read.
        EXPECT_TRUE(test::waitUntil([&] { return !screen->busy(); }));
        return control(navigator, "customer_error").text();
    }
    // The shop's customers with the mobile number, as the service holds them.
    std::vector<Json> customersWith(const std::string& mobile)
    {
        // Reads the service's own list rather than the screen, so it shows what was stored. A
        // customer without a mobile field counts as having an empty one.
        std::vector<Json> found;
        for (const Json& c : shop.list("/customers"))
            if (c.value("mobile", "") == mobile)
                found.push_back(c);
        return found;
    }

    // Declared first, so it is built before, and destroyed after, the navigator and any page made
    // from its container.
    test::SignedInShop shop;
    PageNavigator navigator;
    // Guarded pointer: it turns null once the page is deleted, which the closed-while-saving test
    // waits for.
    QPointer<NewCustomerScreen> screen;
};

TEST_F(NewCustomerScreenTest, OpensOnTheNameWithThePrefixBeforeTheMobile)
{
    EXPECT_EQ(control(navigator, "page_title").text(), "New customer");
    EXPECT_TRUE(control(navigator, "customer_name").hasFocus());
    EXPECT_EQ(control(navigator, "customer_save").text(), "Save customer");
    EXPECT_EQ(control(navigator, "customer_mobile_prefix").text(), "+91 ");
    // The mobile field must be a QLineEdit for the input hints and text margins checked below.
    auto* mobile = qobject_cast<QLineEdit*>(control(navigator, "customer_mobile").widget());
    ASSERT_NE(mobile, nullptr);
    EXPECT_TRUE(mobile->inputMethodHints() & Qt::ImhDialableCharactersOnly);
    EXPECT_GT(mobile->textMargins().left(), 0); // typing starts after the prefix
    EXPECT_EQ(mobile->text(), "");

    // Enter in the name moves on to the mobile.
    control(navigator, "customer_name").press(Qt::Key_Return);
    EXPECT_TRUE(control(navigator, "customer_mobile").hasFocus());
}

TEST_F(NewCustomerScreenTest, TheNameIsCheckedFirstThenTheMobileAndNothingIsSent)
{
    struct Case {
        const char* name;
        const char* mobile;
        const char* error;
    };
    // Each case gives the first error expected. The first row has both fields wrong yet shows the
    // name error, so the name is checked first. The second row uses a tab and a non-breaking
    // space, so those count as blank. 09876543210 has eleven digits with a leading zero and is
    // refused.
    const Case cases[] = {
        {"", "12", "Enter the customer name."},
        {" \t\u00a0 ", "09876543210", "Enter the customer name."},
        {"Veve Vuz", "09876543210", "Mobile number must be an Indian mobile number."},
        {"Veve Vuz", "", "Mobile number must be an Indian mobile number."},
    };
    shop.service().setFaults({.stall = true}); // anything sent would leave the screen busy
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" / ") + c.mobile);
        fill(QString::fromUtf8(c.name), QString::fromUtf8(c.mobile));
        control(navigator, "customer_save").click();
        // With the service stalled, any request would keep busy() true, so false here means
        // nothing was sent.
        EXPECT_FALSE(screen->busy());
        EXPECT_EQ(control(navigator, "customer_error").text(), QString::fromUtf8(c.error));
        // The form stays editable after a local refusal.
        EXPECT_TRUE(control(navigator, "customer_name").isEnabled());
    }
}

TEST_F(NewCustomerScreenTest, EachTypedFormOfOneMobileIsSentInTheStoredForm)
{
    // A spaced number with +91, the digits with 91 and no plus, and the bare ten digits must all
    // be stored as +919876543210.
    for (const char* typed : {"+91 98765 43210", "919876543210", "98765 43210"}) {
        SCOPED_TRACE(typed);
        shop.service().reset(); // the number is new again
        auto* page = new NewCustomerScreen(shop.container());
        navigator.push(page, NewCustomerScreen::title());
        // Pointing screen at this page makes save() wait on it, not on the page from SetUp.
        screen = page;
        fill(QStringLiteral("Asha Patil"), QString::fromUtf8(typed));
        EXPECT_EQ(save(), "");
        const std::vector<Json> saved = customersWith("+919876543210");
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved.front()["full_name"], "Asha Patil");
        navigator.pop();
    }
}

TEST_F(NewCustomerScreenTest, ASavedCustomerLocksTheFormShowsTheServicesNameAndRefreshesTheCustomers)
{
    int changes = 0;
    // Counts each notification for the customers list. The wait below lets the first load land
    // before the count is taken, so only changes caused by the save are measured.
    Subscription customers = shop.container().listen(listProvider("/customers"), [&] { ++changes; });
    ASSERT_TRUE(test::waitUntil([&] { return shop.container().read(listProvider("/customers")).hasValue(); }));
    const int before = changes;

    // The name has leading spaces and a trailing ideographic space, and the mobile uses dashes.
    // The checks below expect Meera Iyer and +918765432109, so both are cleaned before sending.
    fill(QStringLiteral("  Meera Iyer \u3000"), QStringLiteral("+91-87654-32109"));
    // Stalling holds the request open so the in-flight state can be read.
    shop.service().setFaults({.stall = true});
    control(navigator, "customer_save").click();
    EXPECT_TRUE(screen->busy());
    EXPECT_EQ(control(navigator, "customer_save").text(), "Saving");
    for (const char* key : {"customer_name", "customer_mobile", "customer_save"})
        EXPECT_FALSE(control(navigator, key).isEnabled()) << key;
    // Clearing the faults lets the held request finish.
    shop.service().setFaults({});
    EXPECT_TRUE(test::waitUntil([&] { return !screen->busy(); }));

    EXPECT_EQ(control(navigator, "customer_saved").text(), "Customer saved.");
    EXPECT_EQ(control(navigator, "customer_saved_name").text(), "Meera Iyer");
    EXPECT_FALSE(control(navigator, "customer_error").exists());
    ASSERT_EQ(customersWith("+918765432109").size(), 1u);
    EXPECT_EQ(customersWith("+918765432109").front()["full_name"], "Meera Iyer"); // sent trimmed
    EXPECT_GT(changes, before);                                                   // the customers list reloads
    for (const char* key : {"customer_name", "customer_mobile", "customer_save"})
        EXPECT_FALSE(control(navigator, key).isEnabled()) << key; // locked for good
    // After the save the button label goes back, although the button stays disabled.
    EXPECT_EQ(control(navigator, "customer_save").text(), "Save customer");
}

TEST_F(NewCustomerScreenTest, ARefusalOrAnUnreachableShopShowsItsMessageAndTheFormStaysEditable)
{
    // A first customer with this number is saved, then a new page is opened for a second attempt.
    fill(QStringLiteral("Ravi"), QStringLiteral("98765 43210"));
    EXPECT_EQ(save(), "");
    navigator.pop();
    screen = new NewCustomerScreen(shop.container());
    navigator.push(screen, NewCustomerScreen::title());

    // 9876543210 is the same number without the space, so the service refuses it as a duplicate.
    fill(QStringLiteral("Ravi Again"), QStringLiteral("9876543210"));
    EXPECT_EQ(save(), "A customer with this mobile number already exists.");
    // After a refusal from the service, the button can be used again.
    EXPECT_TRUE(control(navigator, "customer_save").isEnabled());
    EXPECT_FALSE(control(navigator, "customer_saved").exists());

    shop.service().setFaults({.refuse = true});
    // A different number rules out the duplicate refusal, leaving only the unreachable service.
    fill(QStringLiteral("Ravi Again"), QStringLiteral("9876543211"));
    EXPECT_EQ(save(), "The shop could not be reached.");
    EXPECT_TRUE(control(navigator, "customer_name").isEnabled());
    EXPECT_EQ(control(navigator, "customer_mobile").text(), "9876543211"); // what was typed stays
}

TEST_F(NewCustomerScreenTest, APageClosedWhileSavingDoesNothingWithTheOutcome)
{
    int changes = 0;
    Subscription customers = shop.container().listen(listProvider("/customers"), [&] { ++changes; });
    ASSERT_TRUE(test::waitUntil([&] { return shop.container().read(listProvider("/customers")).hasValue(); }));
    const int before = changes;
    fill(QStringLiteral("Nikhil"), QStringLiteral("7000000001"));
    shop.service().setFaults({.stall = true});
    control(navigator, "customer_save").click();
    // The page is closed while its request is still held open.
    navigator.pop();
    ASSERT_TRUE(test::waitUntil([&] { return screen.isNull(); }));
    shop.service().setFaults({});
    // Once released, the request still creates the customer in the service.
    ASSERT_TRUE(test::waitUntil([&] { return customersWith("+917000000001").size() == 1; }));
    QTest::qWait(100); // the answer reaches the client
    // No list refresh follows, so the closed page did nothing with the answer.
    EXPECT_EQ(changes, before);
}

TEST_F(NewCustomerScreenTest, ARefusedSaveThenEnterKeepsThePageAndWhatWasTyped)
{
    fill("Asha Rao", "98765 43210");
    shop.service().setFaults({.refuse = true});
    // Focus is put on the button so that Enter presses it.
    control(navigator, "customer_save").widget()->setFocus(Qt::TabFocusReason);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        test::pressKey(Qt::Key_Return);
        // Waits for both the end of the request and the error line.
        ASSERT_TRUE(test::waitUntil([&] { return !screen->busy() && control(navigator, "customer_error").exists(); }));
        EXPECT_EQ(control(navigator, "customer_error").text(), "The shop could not be reached.");
        // The focus came back to the button, not to the back control: the next Enter tries again.
        EXPECT_TRUE(control(navigator, "customer_save").hasFocus());
        // Enter did not close the page: the navigator is still one page deep.
        EXPECT_EQ(navigator.depth(), 1);
    }
    // Both refused attempts left the typed text as it was.
    EXPECT_EQ(control(navigator, "customer_name").text(), "Asha Rao");
    EXPECT_EQ(control(navigator, "customer_mobile").text(), "98765 43210");
}

TEST_F(NewCustomerScreenTest, ALocalRefusalPutsTheFocusInTheFieldItNames)
{
    // A blank name with a valid mobile is refused locally, and focus goes to the name field.
    fill("  ", "98765 43210");
    control(navigator, "customer_save").widget()->setFocus(Qt::TabFocusReason);
    test::pressKey(Qt::Key_Return);
    EXPECT_EQ(control(navigator, "customer_error").text(), "Enter the customer name.");
    EXPECT_TRUE(control(navigator, "customer_name").hasFocus());
    // With the name now valid, the mobile 012345 is refused, and focus moves to the mobile field.
    fill("Asha Rao", "012345");
    control(navigator, "customer_save").widget()->setFocus(Qt::TabFocusReason);
    test::pressKey(Qt::Key_Return);
    EXPECT_EQ(control(navigator, "customer_error").text(), "Mobile number must be an Indian mobile number.");
    EXPECT_TRUE(control(navigator, "customer_mobile").hasFocus());
}

} // namespace
} // namespace kelbrook
