/*
 * Tests the details sheet that opens over a record page hosted in a PageNavigator, against a
 * signed-in test shop. The fixture shows the page and waits until the card list has the focus. It
 * then clicks a card and takes the topmost visible sheet as the one under test. UrlCatcher records
 * the https links a sheet opens, so the WhatsApp reminder can be checked without leaving the test.
 * The cases cover the reminder text and copy button, Tab and Shift+Tab order, Esc closing, a sheet
 * opened from another's history, an empty history, and a failing rentals list.
 */
#include "core/panels/page_navigator.h"
#include "features/records/record_page.h"
#include "support/run_task.h"
#include "support/ui/signed_in_shop.h"
#include "support/ui/ui_driver.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

using test::control;

// Takes the addresses the program hands to the system instead of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // Routes every https URL passed to QDesktopServices::openUrl to this object's open slot, which
    // Qt invokes by name.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    // Unregisters the handler so that no later openUrl reaches this object once it is destroyed.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;

public slots:
    // Must stay a slot, because the handler is found by the name given in the constructor.
    void open(const QUrl& url) { opened << url; }
};

class RecordDetailsSheetTest : public ::testing::Test {
protected:
    // A record page of path inside a navigator that knows the container, as the window has it.
    void showPage(const char* title, const char* path)
    {
        // The page is built on the same container the navigator is given.
        navigator.setContainer(&shop.container());
        navigator.setHome(new RecordPage(shop.container(), title, path));
        test::showWindow(navigator, {1000, 800});
        // The list takes the focus once it is shown; a sheet opened before would lose it to the list.
        ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "records").hasFocus(); }));
    }
    // Opens the sheet of the card with the key and waits for it.
    QWidget& openSheet(const QString& card)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions
        // returning void, and this one returns a reference.
        EXPECT_TRUE(test::waitUntil([&] { return control(navigator, card).exists(); })) << card.toStdString();
        control(navigator, card).click();
        EXPECT_TRUE(test::waitUntil([&] { return topSheet() != nullptr; }));
        return *topSheet();
    }
    // Returns nullptr when no details sheet is visible. With nested sheets it returns the last one
    // found.
    QWidget* topSheet()
    {
        QWidget* top = nullptr;
        // findChildren searches all descendants, so it also finds a sheet opened from another
        // sheet.
        for (QWidget* sheet : navigator.findChildren<QWidget*>(QStringLiteral("record_details")))
            if (sheet->isVisible())
                top = sheet; // later sheets are made later, above the earlier ones
        return top;
    }

    test::SignedInShop shop;
    PageNavigator navigator;
};

TEST_F(RecordDetailsSheetTest, AnOverdueRentalsReminderOpensWhatsAppWithTheMessageAndSendsNothing)
{
    UrlCatcher catcher;
    showPage("Rentals", "/rentals");
    QWidget& sheet = openSheet("record_3012");
    ASSERT_TRUE(control(sheet, "whatsapp_reminder").exists());
    control(sheet, "whatsapp_reminder").click();
    // Exactly one URL is handed to the system per click.
    ASSERT_EQ(catcher.opened.size(), 1);
    const QUrl url = catcher.opened.front();
    EXPECT_EQ(url.host(), "wa.me");
    EXPECT_EQ(url.path(), "/916043169700");
    // FullyDecoded turns the percent-encoded query back into the message as written, spaces and
    // "&" included.
    const QString message = QUrlQuery(url).queryItemValue("text", QUrl::FullyDecoded);
    EXPECT_EQ(message, "Namaste Sachin Singh, this is Sharma Tools & Equipment Rentals. Rental RN-PN-1012 (Needle "
                       "Vibrator 2.5 HP) was due back on 12/12/2026. Please return it as soon as you can or call us. "
                       "Thank you.");
    // The status line reports the hand-off to WhatsApp, not a sent message.
    EXPECT_EQ(control(sheet, "whatsapp_status").text(), "WhatsApp is opening with the message. Send it from there.");
    // Nothing changed on the service: the rental is as it was.
    EXPECT_EQ(shop.rental("3012")["status"], "OVERDUE");

    // The copy button puts the same decoded text on the clipboard.
    control(sheet, "whatsapp_copy").click();
    EXPECT_EQ(QApplication::clipboard()->text(), message);
    EXPECT_EQ(control(sheet, "whatsapp_status").text(), "Message copied.");
}

TEST_F(RecordDetailsSheetTest, OnlyRentalsNotYetBackHaveTheReminder)
{
    showPage("Rentals", "/rentals");
    // Rental 3016 is already returned, so it gets neither the reminder nor the history.
    QWidget& returned = openSheet("record_3016");
    EXPECT_FALSE(control(returned, "whatsapp_reminder").exists());
    EXPECT_FALSE(control(returned, "record_history").exists());
    test::pressKey(Qt::Key_Escape);
    // Waiting for the first sheet to close keeps topSheet from returning it in place of the next
    // one.
    ASSERT_TRUE(test::waitUntil([&] { return topSheet() == nullptr; }));
    QWidget& due = openSheet("record_3001");
    EXPECT_TRUE(control(due, "whatsapp_reminder").exists());
    EXPECT_TRUE(control(due, "whatsapp_copy").exists());
}

TEST_F(RecordDetailsSheetTest, TabGoesRoundTheSheetsButtonsAndNeverToThePageBelow)
{
    showPage("Rentals", "/rentals");
    QWidget& sheet = openSheet("record_3001");
    QWidget* remind = control(sheet, "whatsapp_reminder").widget();
    QWidget* copy = control(sheet, "whatsapp_copy").widget();
    QStringList seen;
    // Four presses over three stops, so the fourth shows Tab wrapping from the sheet back to the
    // first button.
    for (int i = 0; i < 4; ++i) {
        test::pressKey(Qt::Key_Tab);
        QWidget* focus = test::focusedWidget();
        // Stops the loop before objectName is read from a widget outside the sheet.
        ASSERT_TRUE(focus == remind || focus == copy || focus == &sheet) << i;
        seen << focus->objectName();
    }
    EXPECT_EQ(seen, (QStringList{"whatsapp_reminder", "whatsapp_copy", "record_details", "whatsapp_reminder"}));
}

TEST_F(RecordDetailsSheetTest, TabAndShiftTabGoRoundEachSheetsControlsBothWaysAndEscClosesIt)
{
    struct Case {
        const char* page;
        const char* path;
        const char* card;
        // Counting tab stops before this control exists would miss the controls that arrive later.
        const char* waitFor; // a control that comes once the sheet has read what it shows
        QStringList stops;   // Tab's order from the sheet itself, back to it
    };
    const Case cases[] = {
        {"Rentals",
         "/rentals",
         "record_3001",
         "whatsapp_copy",
         {"whatsapp_reminder", "whatsapp_copy", "record_details"}},
        {"Customers", "/customers", "record_1010", "history_3004", {"history", "record_details"}},
        {"Equipment", "/equipment", "record_2001", "history_3001", {"history", "record_details"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        showPage(c.page, c.path);
        QWidget& sheet = openSheet(c.card);
        ASSERT_TRUE(test::waitUntil([&] { return control(sheet, c.waitFor).exists(); }));
        // A freshly opened sheet holds the focus itself, so the first Tab goes to its first
        // control.
        ASSERT_EQ(test::focusedWidget(), &sheet);
        QStringList forward;
        for (qsizetype i = 0; i < c.stops.size(); ++i) {
            test::pressKey(Qt::Key_Tab);
            QWidget* focus = test::focusedWidget();
            ASSERT_TRUE(focus && (focus == &sheet || sheet.isAncestorOf(focus))) << i;
            forward << focus->objectName();
        }
        EXPECT_EQ(forward, c.stops);
        QStringList backward;
        for (qsizetype i = 0; i < c.stops.size(); ++i) {
            test::pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
            QWidget* focus = test::focusedWidget();
            ASSERT_TRUE(focus && (focus == &sheet || sheet.isAncestorOf(focus))) << i;
            // Prepending rebuilds the forward order from a backward walk. For example, stops
            // {reminder, copy, details} are visited as copy, reminder, details and give [details,
            // reminder, copy].
            backward.prepend(focus->objectName());
        }
        // Shift+Tab visits the same stops in the other order, ending on the sheet again.
        QStringList expectedBack = c.stops;
        // Moves the last stop to the front, giving [details, reminder, copy] for the rentals case,
        // which matches the backward list traced above.
        expectedBack.move(expectedBack.size() - 1, 0);
        EXPECT_EQ(backward, expectedBack);

        // Esc closes the sheet from any of its controls; the focus goes back to the card list.
        test::pressKey(Qt::Key_Tab);
        // The Tab just before this leaves the focus on a child control, so this checks Esc from a
        // control rather than from the sheet.
        test::pressKey(Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return topSheet() == nullptr; }));
        EXPECT_TRUE(control(navigator, "records").hasFocus());
    }
}

TEST_F(RecordDetailsSheetTest, ACustomersRentalsNewestFirstEachOpeningItsOwnDetails)
{
    UrlCatcher catcher;
    showPage("Customers", "/customers");
    QWidget& sheet = openSheet("record_1010");
    ASSERT_TRUE(test::waitUntil([&] { return control(sheet, "history_3004").exists(); }));
    // The history keys are the rental ids in the order the sheet lists them.
    EXPECT_EQ(test::keysWithPrefix(sheet, "history_"),
              (QStringList{"history_3004", "history_3010", "history_3007", "history_3006"}));
    EXPECT_EQ(control(sheet, "history_3004").text(), "RN-PN-1004 · Manoj Patil · Stihl TS 420 Cut-off Saw");
    EXPECT_TRUE(control(sheet, "history_3004").accessibleName().endsWith("READY_FOR_RENT · Due 18/12/2026"));

    control(sheet, "history_3007").click();
    // Clicking a history row opens a second sheet above the customer's, so topSheet changes.
    ASSERT_TRUE(test::waitUntil([&] { return topSheet() != &sheet; }));
    QWidget& rental = *topSheet();
    EXPECT_EQ(control(rental, "details_title").text(), "RN-PN-1007");
    control(rental, "whatsapp_reminder").click();
    ASSERT_EQ(catcher.opened.size(), 1);
    // The reminder goes to this rental's own customer mobile, not to a number from the customer
    // sheet.
    EXPECT_EQ(catcher.opened.front().path(), "/919814395582");
    // Closing the rental's sheet goes back to the customer's.
    test::pressKey(Qt::Key_Escape);
    // Esc closes only the top sheet, so the customer's sheet is visible again.
    ASSERT_TRUE(test::waitUntil([&] { return topSheet() == &sheet; }));
}

TEST_F(RecordDetailsSheetTest, AMachinesRentalsAndAMachineNeverRentedOut)
{
    showPage("Equipment", "/equipment");
    QWidget& drill = openSheet("record_2001");
    ASSERT_TRUE(test::waitUntil([&] { return control(drill, "history_3001").exists(); }));
    EXPECT_EQ(test::keysWithPrefix(drill, "history_"), (QStringList{"history_3001"}));
    test::pressKey(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return topSheet() == nullptr; }));

    QWidget& idle = openSheet("record_2020");
    // The empty_state control appears once the sheet has read an empty history. Without this wait,
    // the empty key list below could pass before any loading.
    ASSERT_TRUE(test::waitUntil([&] { return control(idle, "empty_state").exists(); }));
    EXPECT_TRUE(test::keysWithPrefix(idle, "history_").isEmpty());
}

TEST_F(RecordDetailsSheetTest, ARentalsListThatFailsShowsItsErrorInTheHistory)
{
    showPage("Customers", "/customers");
    // The page's own list must load before faults are turned on, or the card would never appear.
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "record_1001").exists(); }));
    // From here every request to the service is refused.
    shop.service().setFaults({.refuse = true});
    QWidget& sheet = openSheet("record_1001");
    // The saved copy of "/rentals" does not exist yet: the error stands after the retries.
    for (int k = 0; k < 20 && !control(sheet, "error_message").exists(); ++k) {
        test::waitUntil(
            [&] { return shop.scheduler().pendingCount() > 0 || control(sheet, "error_message").exists(); });
        shop.scheduler().runNext();
    }
    ASSERT_TRUE(test::waitUntil([&] { return control(sheet, "error_message").exists(); }));
    // The message shown is the service-unreachable text, and a retry control is offered beside it.
    EXPECT_EQ(control(sheet, "error_message").text(), "The shop could not be reached.");
    EXPECT_TRUE(control(sheet, "retry").exists());
}

} // namespace
} // namespace kelbrook

#include "record_details_sheet_test.moc"
