#include "core/panels/card_button.h"
#include "core/panels/page_navigator.h"
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"
#include "features/counter/handoff_screen.h"
#include "features/records/record_card_delegate.h"
#include "features/records/reminder_row.h"
#include "features/scan/scanner_burst.h"
#include "support/loopback_server.h"
#include "support/ui/signed_in_shop.h"
#include "support/ui/ui_driver.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace kelbrook {
namespace {

using test::control;

// The rental cards shown, by key, without the status lines that share the prefix.
QStringList cards(QWidget& root)
{
    QStringList keys = test::keysWithPrefix(root, "handoff_");
    keys.removeAll("handoff_error");
    keys.removeAll("handoff_done");
    keys.removeAll("handoff_done_rental");
    keys.removeAll("handoff_picked");
    keys.removeAll("handoff_receipt");
    keys.removeAll("handoff_receipt_note");
    for (const char* line : {"handoff_rentals", "handoff_last_done", "handoff_scan", "handoff_due", "handoff_kyc"})
        keys.removeAll(line);
    return keys;
}

bool isChecked(QWidget& root, const QString& key) { return control(root, key).isChecked(); }

// The lines of a rental's card: its title, second and third line.
QStringList cardLines(QWidget& root, const QString& key)
{
    const test::Control card = control(root, key);
    if (auto* button = qobject_cast<CardButton*>(card.widget()))
        return {button->text(), button->subtitle(), button->thirdLine()};
    return {card.index().data(Qt::DisplayRole).toString(),
            card.index().data(RecordCardDelegate::SubtitleRole).toString(),
            card.index().data(RecordCardDelegate::ThirdLineRole).toString()};
}

QStringList conditionEntries(QWidget& root)
{
    QStringList entries;
    if (auto* box = qobject_cast<QComboBox*>(control(root, "condition").widget()))
        for (int i = 0; i < box->count(); ++i)
            entries << box->itemText(i);
    return entries;
}

void chooseCondition(QWidget& root, const QString& label)
{
    auto* box = qobject_cast<QComboBox*>(control(root, "condition").widget());
    ASSERT_NE(box, nullptr);
    const int index = box->findText(label);
    ASSERT_GE(index, 0) << label.toStdString();
    box->setCurrentIndex(index);
}

class HandoffScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        navigator.setHome(new QWidget);
        test::showWindow(navigator, {800, 1400});
    }

    // Pushes the page as the dashboard does and waits for its list.
    HandoffScreen* open(bool rentOut)
    {
        auto* screen = new HandoffScreen(shop.container(), rentOut);
        navigator.push(screen, HandoffScreen::title(rentOut));
        EXPECT_TRUE(test::waitUntil([&] { return !cards(navigator).isEmpty() || control(navigator, "empty_state"); }));
        return screen;
    }
    // Waits for the request under way to end and gives the error line (empty when there is none).
    QString outcome(HandoffScreen* screen)
    {
        EXPECT_TRUE(test::waitUntil([&] { return !screen->busy(); }));
        return control(navigator, "handoff_error").text();
    }
    // Waits until the list shows the cards (after the refresh that follows a handoff).
    bool showsCards(const QStringList& expected)
    {
        return test::waitUntil([&] { return cards(navigator) == expected; });
    }

    test::SignedInShop shop;
    PageNavigator navigator;
};

TEST_F(HandoffScreenTest, RentOutChecksTheBoxesInOrderThenRentsOutAndTheRentalLeavesTheList)
{
    HandoffScreen* screen = open(true);
    EXPECT_EQ(control(navigator, "page_title").text(), "Rent out");
    EXPECT_EQ(cards(navigator), (QStringList{"handoff_3001", "handoff_3002", "handoff_3003", "handoff_3004"}));
    EXPECT_FALSE(control(navigator, "rent_out_submit").exists()); // nothing picked, no form
    EXPECT_TRUE(control(navigator, "handoff_3001").hasFocus());   // the page opens on its first card

    control(navigator, "handoff_3001").click();
    EXPECT_TRUE(isChecked(navigator, "handoff_3001"));
    EXPECT_FALSE(isChecked(navigator, "agreement_accepted"));
    EXPECT_FALSE(isChecked(navigator, "deposit_received"));
    EXPECT_EQ(control(navigator, "condition").text(), "Good");
    EXPECT_EQ(conditionEntries(navigator), (QStringList{"New", "Good", "Fair", "Worn"}));
    EXPECT_FALSE(control(navigator, "rent_in_start").exists());
    EXPECT_FALSE(control(navigator, "rent_in_submit").exists());

    // Both boxes empty: only the agreement is named; then the deposit. Nothing reaches the service.
    control(navigator, "rent_out_submit").click();
    EXPECT_EQ(outcome(screen), "The customer must accept the agreement before renting out.");
    control(navigator, "agreement_accepted").click();
    control(navigator, "rent_out_submit").click();
    EXPECT_EQ(outcome(screen), "Confirm the deposit before renting out.");
    EXPECT_EQ(shop.rental("3001")["status"], "READY_FOR_RENT");

    control(navigator, "deposit_received").click();
    chooseCondition(navigator, "Fair");
    control(navigator, "rent_out_submit").click();
    EXPECT_EQ(outcome(screen), "");
    EXPECT_EQ(control(navigator, "handoff_done").text(), "Rented out.");
    EXPECT_EQ(control(navigator, "handoff_done_rental").text(),
              "RN-PN-1001 · Suresh Joshi · Bosch GSB 550 Impact Drill");
    EXPECT_EQ(shop.rental("3001")["status"], "ACTIVE");
    EXPECT_EQ(shop.rental("3001")["condition_out"], "FAIR");

    // The list reloads without the rental; its form goes, the done line stays.
    ASSERT_TRUE(showsCards({"handoff_3002", "handoff_3003", "handoff_3004"}));
    EXPECT_FALSE(control(navigator, "rent_out_submit").exists());
    EXPECT_EQ(control(navigator, "handoff_done").text(), "Rented out.");

    // The next rental: the line goes, the boxes and the condition carry over.
    control(navigator, "handoff_3002").click();
    EXPECT_FALSE(control(navigator, "handoff_done").exists());
    EXPECT_FALSE(control(navigator, "handoff_done_rental").exists());
    EXPECT_TRUE(isChecked(navigator, "agreement_accepted"));
    EXPECT_TRUE(isChecked(navigator, "deposit_received"));
    EXPECT_EQ(control(navigator, "condition").text(), "Fair");
}

TEST_F(HandoffScreenTest, ACardsSecondLineIsTheRecordsSubtitleAndTheThirdNamesWhoWhatAndTheAmounts)
{
    open(true);
    EXPECT_EQ(cardLines(navigator, "handoff_3001"),
              (QStringList{"RN-PN-1001", "READY_FOR_RENT · ₹250.00 · ₹750.00 · ₹3,000.00",
                           "Suresh Joshi · +917129135379 · Bosch GSB 550 Impact Drill (EQ-PN-0001) · Daily Rate "
                           "₹250.00 · Rent ₹750.00 · Deposit ₹3,000.00"}));
    EXPECT_EQ(cardLines(navigator, "handoff_3001").at(1).toStdString(),
              std::string(ShopRecord::fromJson(shop.rental("3001")).subtitle()));
}

TEST_F(HandoffScreenTest, CardsAreOneListViewThatShowsTheDueDateAndMarksOverdue)
{
    open(false);
    // No widget per rental: every card is an item of one view.
    const test::Control card = control(navigator, "handoff_3005");
    ASSERT_TRUE(card.isItem());
    EXPECT_EQ(card.widget(), control(navigator, "handoff_3015").widget());
    EXPECT_EQ(
        card.index().data(RecordCardDelegate::DueRole).toString(),
        "Due "
            + QDate::fromString(QString::fromStdString(shop.rental("3005")["ends_at"].get<std::string>()), Qt::ISODate)
                  .toString("d MMM yyyy"));
    EXPECT_FALSE(card.index().data(RecordCardDelegate::OverdueRole).toBool());
    const test::Control overdue = control(navigator, "handoff_3012");
    ASSERT_EQ(shop.rental("3012")["status"], "OVERDUE");
    EXPECT_TRUE(overdue.index().data(RecordCardDelegate::DueRole).toString().startsWith("OVERDUE · due 12 Dec 2026"));
    EXPECT_TRUE(overdue.index().data(RecordCardDelegate::OverdueRole).toBool());
    // The form says it too.
    control(navigator, "handoff_3012").click();
    EXPECT_EQ(control(navigator, "handoff_due").text(), overdue.index().data(RecordCardDelegate::DueRole).toString());
}

TEST_F(HandoffScreenTest, TheOutcomeStaysInViewOnAShortWindow)
{
    test::showWindow(navigator, {1280, 720});
    HandoffScreen* screen = open(false);
    control(navigator, "handoff_3014").click();
    control(navigator, "rent_in_submit").click();
    EXPECT_EQ(outcome(screen), "");
    QWidget* line = control(navigator, "handoff_done_rental").widget();
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(test::waitUntil([&] {
        const QRect shown(line->mapTo(&navigator, QPoint(0, 0)), line->size());
        return navigator.rect().contains(shown);
    }));
}

TEST_F(HandoffScreenTest, TheFormNamesThePickedRentalAndStaysInViewWithIt)
{
    test::showWindow(navigator, {1280, 720});
    open(false);
    EXPECT_FALSE(control(navigator, "handoff_picked").exists());
    control(navigator, "handoff_3005").click();
    EXPECT_EQ(control(navigator, "handoff_picked").text(),
              "RN-PN-1005 · Sanjay Jadhav · Kirloskar 5 kVA Diesel Generator");
    // The first card is far above the form in a list this long; the form's own line says which it is.
    auto inView = [&](const char* key) {
        QWidget* widget = control(navigator, key).widget();
        return widget && navigator.rect().contains(QRect(widget->mapTo(&navigator, QPoint(0, 0)), widget->size()));
    };
    ASSERT_TRUE(test::waitUntil([&] { return inView("handoff_picked") && inView("rent_in_start"); }));
}

// Opens the receipt's menu and chooses "Save as PDF…"; gives the file dialog it opens.
QFileDialog* openReceiptSaving(QWidget& root)
{
    control(root, "handoff_receipt").click();
    auto* menu = root.findChild<QMenu*>(QStringLiteral("handoff_receipt_menu"));
    if (!menu || !menu->isVisible())
        return nullptr;
    menu->findChild<QAction*>(QStringLiteral("receipt_pdf"))->trigger();
    menu->close();
    QFileDialog* dialog = nullptr;
    test::waitUntil([&] { return (dialog = root.findChild<QFileDialog*>(QStringLiteral("receipt_save_dialog"))); });
    return dialog;
}

TEST_F(HandoffScreenTest, AfterTheLastRentOutTheReceiptIsSavedAsAPdfOrNotAtAll)
{
    for (const char* id : {"3002", "3003", "3004"})
        shop.move(id, Json{{"status", "ACTIVE"}, {"agreement_accepted", true}, {"deposit_received", true}});
    HandoffScreen* screen = open(true);
    control(navigator, "handoff_3001").click();
    EXPECT_FALSE(control(navigator, "handoff_receipt").exists()); // nothing handed over yet
    control(navigator, "agreement_accepted").click();
    control(navigator, "deposit_received").click();
    control(navigator, "rent_out_submit").click();
    EXPECT_EQ(outcome(screen), "");
    // The list is empty now; the receipt is still on offer.
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "empty_state").exists(); }));
    ASSERT_TRUE(control(navigator, "handoff_receipt").exists());
    EXPECT_EQ(control(navigator, "handoff_receipt").text(), "Receipt");

    // Cancelled: nothing is written, nothing is said.
    QTemporaryDir folder;
    QFileDialog* dialog = openReceiptSaving(navigator);
    ASSERT_NE(dialog, nullptr);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName(),
              "RN-PN-1001 " + QDateTime::currentDateTime().toTimeZone(QTimeZone("Asia/Kolkata")).toString("yyyy-MM-dd")
                  + ".pdf");
    if (!documents.isEmpty() && QDir(documents).exists()) {
        EXPECT_EQ(dialog->directory().absolutePath(), QDir(documents).absolutePath());
    }
    dialog->reject();
    EXPECT_FALSE(control(navigator, "handoff_receipt_note").exists());
    EXPECT_TRUE(QDir(folder.path()).isEmpty());

    // Saved where chosen, with the shop's name from "/shop" and the rental as the service holds it.
    dialog = openReceiptSaving(navigator);
    ASSERT_NE(dialog, nullptr);
    const QString path = folder.filePath("receipt.pdf");
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept(); // as the dialog's Save button does
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "handoff_receipt_note").exists(); }));
    // Saved in the folder chosen (the dialog may keep its own name for the file).
    const QString note = control(navigator, "handoff_receipt_note").text();
    ASSERT_TRUE(note.startsWith("Receipt saved: " + QDir::toNativeSeparators(folder.path()))) << note.toStdString();
    QProcess text;
    text.start("pdftotext", {QDir::fromNativeSeparators(note.section(": ", 1)), "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* shown : {"Sharma Tools & Equipment Rentals", "GSTIN 27ABCFS1234K1Z5", "RN-PN-1001", "Suresh Joshi",
                              "Bosch GSB 550 Impact Drill", "Rented out", "₹3,000.00"})
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(shown))) << shown << "\n" << pdf.toStdString();

    // Print…: the print dialog, or, on a computer without a printer, why there is none.
    control(navigator, "handoff_receipt").click();
    auto* menu = navigator.findChild<QMenu*>(QStringLiteral("handoff_receipt_menu"));
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>(QStringLiteral("receipt_print"))->trigger();
    menu->close();
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        ASSERT_TRUE(test::waitUntil([&] {
            return control(navigator, "handoff_receipt_note").text() == "No printer is installed. Save as PDF instead.";
        }));
        EXPECT_EQ(navigator.findChild<QDialog*>(QStringLiteral("receipt_print_dialog")), nullptr);
    } else {
        QDialog* print = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] { return (print = navigator.findChild<QDialog*>(QStringLiteral("receipt_print_dialog"))); }));
        print->reject();
    }
}

// The shop's name, address and time zone ("/shop") are asked for after the handoff; on a slow line
// the receipt is offered before they are in. Saved at once, it waits for them and carries them.
TEST_F(HandoffScreenTest, AReceiptSavedBeforeTheShopsDetailsArriveWaitsForThem)
{
    open(true);
    control(navigator, "handoff_3001").click();
    control(navigator, "agreement_accepted").click();
    control(navigator, "deposit_received").click();
    SandboxFaults slow;
    slow.delayMs = 1000;
    shop.service().setFaults(slow);
    control(navigator, "rent_out_submit").click();
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "handoff_receipt").exists(); }));
    QFileDialog* dialog = openReceiptSaving(navigator);
    ASSERT_NE(dialog, nullptr);
    shop.service().setFaults({});
    QTemporaryDir folder;
    const QString path = folder.filePath("receipt.pdf");
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "handoff_receipt_note").exists(); }));
    // Saved in the folder chosen (the dialog may keep its own name for the file).
    const QString note = control(navigator, "handoff_receipt_note").text();
    ASSERT_TRUE(note.startsWith("Receipt saved: " + QDir::toNativeSeparators(folder.path()))) << note.toStdString();
    QProcess text;
    text.start("pdftotext", {QDir::fromNativeSeparators(note.section(": ", 1)), "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* shown : {"Sharma Tools & Equipment Rentals", "GSTIN 27ABCFS1234K1Z5", "RN-PN-1001"})
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(shown))) << shown << "\n" << pdf.toStdString();
}

TEST_F(HandoffScreenTest, TheKeyboardAloneRentsOut)
{
    HandoffScreen* screen = open(true);
    ASSERT_TRUE(control(navigator, "handoff_3001").hasFocus());
    test::pressKey(Qt::Key_Down);
    test::pressKey(Qt::Key_Down);
    test::pressKey(Qt::Key_Up);
    EXPECT_TRUE(control(navigator, "handoff_3002").hasFocus());
    test::pressKey(Qt::Key_Space);
    EXPECT_TRUE(isChecked(navigator, "handoff_3002"));
    // The list is one Tab stop: Tab goes on to the form.
    test::pressKey(Qt::Key_Tab);
    EXPECT_TRUE(control(navigator, "agreement_accepted").hasFocus());
    test::pressKey(Qt::Key_Space);
    test::pressKey(Qt::Key_Tab);
    test::pressKey(Qt::Key_Space);
    test::pressKey(Qt::Key_Tab);
    EXPECT_TRUE(control(navigator, "condition").hasFocus());
    test::pressKey(Qt::Key_Down); // "Fair"
    test::pressKey(Qt::Key_Tab);
    EXPECT_TRUE(control(navigator, "rent_out_submit").hasFocus());
    test::pressKey(Qt::Key_Return);
    EXPECT_EQ(outcome(screen), "");
    EXPECT_EQ(shop.rental("3002")["status"], "ACTIVE");
    EXPECT_EQ(shop.rental("3002")["condition_out"], "FAIR");
    // The rental leaves the list with its form: the focus goes to the first card, not off the page.
    ASSERT_TRUE(showsCards({"handoff_3001", "handoff_3003", "handoff_3004"}));
    EXPECT_TRUE(control(navigator, "handoff_3001").hasFocus());
}

TEST_F(HandoffScreenTest, TheFilterFindsRentalsByCustomerMobileOrMachineAndSaysWhenNoneMatch)
{
    open(false);
    ASSERT_TRUE(control(navigator, "handoff_3005").hasFocus());
    test::pressKey(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(control(navigator, "record_filter").hasFocus());
    struct Case {
        QString text;
        QStringList cards;
    };
    const Case cases[] = {
        {"manoj", {"handoff_3006", "handoff_3007", "handoff_3010"}},      // customer, any case
        {"9814395582", {"handoff_3006", "handoff_3007", "handoff_3010"}}, // mobile
        {" GENERATOR ", {"handoff_3005", "handoff_3006"}},                // machine
        {"eq-pn-0013", {"handoff_3013"}},                                 // machine code
        {"RN-PN-1011", {"handoff_3011"}},                                 // number
        {"RN-PN-1001", {}}, // a rental to rent out is not offered here, filter or not
        {"",
         {"handoff_3005", "handoff_3006", "handoff_3007", "handoff_3008", "handoff_3009", "handoff_3010",
          "handoff_3011", "handoff_3012", "handoff_3013", "handoff_3014", "handoff_3015"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        control(navigator, "record_filter").type(c.text);
        EXPECT_EQ(cards(navigator), c.cards);
        EXPECT_EQ(control(navigator, "record_no_match").exists(), c.cards.isEmpty());
        if (c.cards.isEmpty()) {
            EXPECT_EQ(control(navigator, "record_no_match").text(), "No match.");
        }
        EXPECT_TRUE(control(navigator, "record_filter").hasFocus()); // typing stays in the filter
    }
    EXPECT_FALSE(control(navigator, "empty_state").exists());

    // Esc clears a filter that holds text; the page stays.
    control(navigator, "record_filter").type("zzz");
    ASSERT_TRUE(control(navigator, "record_no_match").exists());
    control(navigator, "record_filter").press(Qt::Key_Escape);
    EXPECT_EQ(control(navigator, "record_filter").text(), "");
    EXPECT_EQ(cards(navigator).size(), 11);
    EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(HandoffScreenTest, TheFilterStaysWhileTheListReloadsAfterAHandoff)
{
    HandoffScreen* screen = open(false);
    control(navigator, "record_filter").type("rekha");
    ASSERT_EQ(cards(navigator), QStringList{"handoff_3014"}); // Rekha Reddy's rental is back already
    control(navigator, "handoff_3014").click();
    control(navigator, "rent_in_submit").click();
    EXPECT_EQ(outcome(screen), "");
    EXPECT_EQ(shop.rental("3014")["status"], "RETURNED");
    // The reloaded list no longer holds the rental: the filter keeps its text and says so.
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "record_no_match").exists(); }));
    EXPECT_TRUE(cards(navigator).isEmpty());
    EXPECT_EQ(control(navigator, "record_filter").text(), "rekha");
    EXPECT_EQ(control(navigator, "handoff_done").text(), "Machine accepted.");
    EXPECT_EQ(control(navigator, "handoff_done_rental").text(), "RN-PN-1014 · Rekha Gowda · Wet and Dry Vacuum 30 L");
    EXPECT_TRUE(control(navigator, "handoff_receipt").exists());
}

TEST_F(HandoffScreenTest, RentingOutTheLastReadyRentalLeavesOnlyTheEmptyText)
{
    for (const char* id : {"3002", "3003", "3004"})
        shop.move(id, Json{{"status", "ACTIVE"}, {"agreement_accepted", true}, {"deposit_received", true}});
    HandoffScreen* screen = open(true);
    ASSERT_EQ(cards(navigator), QStringList{"handoff_3001"});
    control(navigator, "handoff_3001").click();
    control(navigator, "agreement_accepted").click();
    control(navigator, "deposit_received").click();
    control(navigator, "rent_out_submit").click();
    EXPECT_EQ(outcome(screen), "");
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "empty_state").exists(); }));
    EXPECT_EQ(control(navigator, "empty_state").text(), "Nothing here yet.");
    EXPECT_FALSE(control(navigator, "handoff_done").exists()); // the empty text replaces everything
    EXPECT_TRUE(cards(navigator).isEmpty());
    // Outside the panel, under the title bar, the page still says what was done.
    EXPECT_EQ(control(navigator, "handoff_last_done").text(),
              "Last: Rented out. RN-PN-1001 · Suresh Joshi · Bosch GSB 550 Impact Drill");
}

TEST_F(HandoffScreenTest, RentingInAnOverdueRentalOffersTheCustomersWhatsAppReminder)
{
    open(false);
    control(navigator, "handoff_3012").click(); // OVERDUE
    ASSERT_TRUE(control(navigator, "whatsapp_reminder").exists());
    EXPECT_TRUE(control(navigator, "whatsapp_copy").exists());
    auto* row = control(navigator, "whatsapp_reminder").widget()->parentWidget()->parentWidget();
    auto* reminder = qobject_cast<ReminderRow*>(row);
    ASSERT_NE(reminder, nullptr);
    EXPECT_TRUE(reminder->link().startsWith("https://wa.me/916043169700?text=")) << reminder->link().toStdString();
    EXPECT_TRUE(reminder->message().contains("was due back")) << reminder->message().toStdString();
    // The form is unchanged beside it, and nothing was sent.
    EXPECT_TRUE(control(navigator, "rent_in_start").exists());
    EXPECT_EQ(shop.rental("3012")["status"], "OVERDUE");

    // Renting out never offers it.
    navigator.pop();
    open(true);
    control(navigator, "handoff_3001").click();
    EXPECT_FALSE(control(navigator, "whatsapp_reminder").exists());
}

TEST_F(HandoffScreenTest, RentInOffersTheStartToRentalsOutAndTheAcceptanceToReturnsRequested)
{
    HandoffScreen* screen = open(false);
    EXPECT_EQ(control(navigator, "page_title").text(), "Rent in");
    EXPECT_EQ(cards(navigator), (QStringList{"handoff_3005", "handoff_3006", "handoff_3007", "handoff_3008",
                                             "handoff_3009", "handoff_3010", "handoff_3011", "handoff_3012",
                                             "handoff_3013", "handoff_3014", "handoff_3015"}));
    struct Case {
        const char* card;
        bool accepting;
    };
    for (const Case& c : {Case{"handoff_3005", false}, Case{"handoff_3010", false}, Case{"handoff_3012", false},
                          Case{"handoff_3014", true}}) {
        SCOPED_TRACE(c.card);
        control(navigator, c.card).click();
        EXPECT_EQ(control(navigator, "rent_in_start").exists(), !c.accepting);
        EXPECT_EQ(control(navigator, "rent_in_submit").exists(), c.accepting);
        EXPECT_EQ(control(navigator, "condition").exists(), c.accepting);
        EXPECT_FALSE(control(navigator, "agreement_accepted").exists());
        EXPECT_FALSE(control(navigator, "rent_out_submit").exists());
    }
    EXPECT_EQ(conditionEntries(navigator), (QStringList{"New", "Good", "Fair", "Worn", "Damaged"}));

    // Start of the return: the same rental, still picked, then shows the acceptance.
    control(navigator, "handoff_3005").click();
    EXPECT_EQ(control(navigator, "rent_in_start").text(), "Start rent in");
    control(navigator, "rent_in_start").click();
    EXPECT_EQ(outcome(screen), "");
    EXPECT_EQ(control(navigator, "handoff_done").text(), "Return started.");
    EXPECT_EQ(shop.rental("3005")["status"], "RETURN_REQUESTED");
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "rent_in_submit").exists(); }));
    EXPECT_TRUE(isChecked(navigator, "handoff_3005"));
    EXPECT_EQ(control(navigator, "rent_in_submit").text(), "Accept the machine");
    EXPECT_TRUE(control(navigator, "condition").hasFocus()); // where the acceptance goes on

    chooseCondition(navigator, "Damaged");
    control(navigator, "rent_in_submit").click();
    EXPECT_EQ(outcome(screen), "");
    EXPECT_EQ(control(navigator, "handoff_done").text(), "Machine accepted.");
    EXPECT_EQ(shop.rental("3005")["status"], "RETURNED");
    EXPECT_EQ(shop.rental("3005")["condition_in"], "DAMAGED");
    ASSERT_TRUE(test::waitUntil([&] { return !control(navigator, "handoff_3005").exists(); }));
    EXPECT_EQ(control(navigator, "handoff_done").text(), "Machine accepted.");
}

TEST_F(HandoffScreenTest, ARefusalOrAnUnreachableShopShowsItsMessageAndKeepsTheForm)
{
    HandoffScreen* screen = open(true);
    control(navigator, "handoff_3001").click();
    control(navigator, "agreement_accepted").click();
    control(navigator, "deposit_received").click();

    // Another counter rented the machine out meanwhile: the service refuses the move.
    shop.move("3001", Json{{"status", "ACTIVE"}, {"agreement_accepted", true}, {"deposit_received", true}});
    control(navigator, "rent_out_submit").click();
    EXPECT_EQ(outcome(screen), "A rental in ACTIVE cannot move to ACTIVE.");
    EXPECT_FALSE(control(navigator, "handoff_done").exists());

    // Picking another rental clears the line; the shop out of reach gives the general failure.
    control(navigator, "handoff_3002").click();
    EXPECT_FALSE(control(navigator, "handoff_error").exists());
    shop.service().setFaults({.refuse = true});
    control(navigator, "rent_out_submit").click();
    EXPECT_EQ(outcome(screen), "The shop could not be reached.");
    EXPECT_TRUE(isChecked(navigator, "handoff_3002"));
    EXPECT_TRUE(control(navigator, "rent_out_submit").isEnabled());
    EXPECT_EQ(control(navigator, "rent_out_submit").text(), "Rent out");
}

TEST_F(HandoffScreenTest, WhileBusyTheFormIsLockedAndAClosedPageDoesNothingWithTheOutcome)
{
    // Something else keeps watching the rentals, so that a refresh would show.
    int changes = 0;
    Subscription watching = shop.container().listen(listProvider("/rentals"), [&] { ++changes; });
    QPointer<HandoffScreen> screen = open(true);
    control(navigator, "handoff_3001").click();
    control(navigator, "agreement_accepted").click();
    control(navigator, "deposit_received").click();

    shop.service().setFaults({.stall = true});
    control(navigator, "rent_out_submit").click();
    ASSERT_TRUE(screen->busy());
    EXPECT_EQ(control(navigator, "rent_out_submit").text(), "Saving");
    for (const char* key : {"rent_out_submit", "agreement_accepted", "deposit_received", "condition"})
        EXPECT_FALSE(control(navigator, key).isEnabled()) << key;
    control(navigator, "handoff_3002").click(); // cards still answer
    EXPECT_TRUE(isChecked(navigator, "handoff_3002"));

    navigator.pop();
    ASSERT_TRUE(test::waitUntil([&] { return screen.isNull(); }));
    const int before = changes;
    shop.service().setFaults({});
    ASSERT_TRUE(test::waitUntil([&] { return shop.rental("3001")["status"] == "ACTIVE"; }));
    QTest::qWait(100);          // the answer reaches the client
    EXPECT_EQ(changes, before); // no refresh of the rentals
    const AsyncValue<ShopList> rentals = shop.container().read(listProvider("/rentals"));
    EXPECT_FALSE(rentals.isLoading());
}

// Types text as a keyboard-wedge scanner does: every key a few milliseconds after the one before, then
// Enter, each to the control that has the focus.
void scannerTypes(const QString& code, QWidget& frame)
{
    static unsigned long time = 10000;
    time += 1000;
    const auto send = [&frame](int key, const QString& text) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, text);
            event.setTimestamp(time + (type == QEvent::KeyRelease ? 1 : 0));
            QWidget* to = QApplication::focusWidget();
            QApplication::sendEvent(to ? to : &frame, &event);
        }
        time += 5;
    };
    for (const QChar c : code)
        send(c.toUpper().unicode(), QString(c)); // ASCII: the key codes are the upper-case characters
    send(Qt::Key_Return, QStringLiteral("\r"));
}

TEST_F(HandoffScreenTest, AScannedCodeIntoRentOutPicksItsRentalAndShowsItsForm)
{
    new ScannerBurst(&navigator, [this](const QString& code) { scanIntoHandoff(&navigator, code); });
    HandoffScreen* screen = open(true);
    ASSERT_TRUE(control(navigator, "handoff_3001").hasFocus());

    // A scanner's burst while the cards have the focus: the rental of that machine, its form, the
    // focus on the form's first box.
    scannerTypes("EQ-PN-0003", navigator);
    ASSERT_TRUE(test::waitUntil([&] { return isChecked(navigator, "handoff_3003"); }));
    EXPECT_TRUE(control(navigator, "rent_out_submit").exists());
    EXPECT_EQ(control(navigator, "handoff_picked").text(),
              "RN-PN-1003 · " + QString::fromStdString(shop.rental("3003")["customer"]["full_name"].get<std::string>())
                  + " · " + QString::fromStdString(shop.rental("3003")["equipment"]["name"].get<std::string>()));
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "agreement_accepted").hasFocus(); }));
    EXPECT_EQ(navigator.depth(), 1); // no scan page over the handoff

    // The QR label's text typed into the filter: the rentals do not carry it, the saved equipment
    // list says which machine it is.
    control(navigator, "record_filter").type("KR:1:EQ-PN-0002:E396");
    EXPECT_TRUE(control(navigator, "record_no_match").exists());
    control(navigator, "record_filter").press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return isChecked(navigator, "handoff_3002"); }));
    EXPECT_EQ(control(navigator, "record_filter").text(), ""); // it would hide the rental
    EXPECT_EQ(cards(navigator).size(), 4);

    // A machine that is out has no rental to rent out: one line says so, the pick stays.
    screen->findMachine("eq-pn-0005");
    ASSERT_TRUE(test::waitUntil([&] { return control(navigator, "handoff_scan").exists(); }));
    EXPECT_EQ(control(navigator, "handoff_scan").text(), "No rental of EQ-PN-0005 is ready to rent out.");
    EXPECT_TRUE(isChecked(navigator, "handoff_3002"));
    screen->findMachine("NO-SUCH-CODE");
    ASSERT_TRUE(test::waitUntil([&] {
        return control(navigator, "handoff_scan").text() == "No rental of NO-SUCH-CODE is ready to rent out.";
    }));
}

TEST_F(HandoffScreenTest, AScanIntoRentInPicksTheRentalThatIsOut)
{
    new ScannerBurst(&navigator, [this](const QString& code) { scanIntoHandoff(&navigator, code); });
    open(false);
    scannerTypes("KR:1:EQ-PN-0014:346C", navigator); // the QR label's text
    ASSERT_TRUE(test::waitUntil([&] { return isChecked(navigator, "handoff_3014"); }));
    EXPECT_TRUE(control(navigator, "rent_in_submit").exists());
}

TEST_F(HandoffScreenTest, ARefusedSaveThenEnterKeepsThePageAndTheForm)
{
    HandoffScreen* screen = open(true);
    control(navigator, "handoff_3001").click();
    control(navigator, "agreement_accepted").click();
    control(navigator, "deposit_received").click();
    chooseCondition(navigator, "Worn");
    // Another counter rented the machine out meanwhile: the service refuses.
    shop.move("3001", Json{{"status", "ACTIVE"}, {"agreement_accepted", true}, {"deposit_received", true}});
    QWidget* button = control(navigator, "rent_out_submit").widget();
    button->setFocus(Qt::TabFocusReason);
    test::pressKey(Qt::Key_Return);
    EXPECT_EQ(outcome(screen), "A rental in ACTIVE cannot move to ACTIVE.");
    // The focus is back on the button, not on the back control: Enter tries again and the page stays.
    EXPECT_TRUE(control(navigator, "rent_out_submit").hasFocus());
    test::pressKey(Qt::Key_Return);
    EXPECT_EQ(outcome(screen), "A rental in ACTIVE cannot move to ACTIVE.");
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_TRUE(isChecked(navigator, "handoff_3001"));
    EXPECT_TRUE(isChecked(navigator, "agreement_accepted"));
    EXPECT_TRUE(isChecked(navigator, "deposit_received"));
    EXPECT_EQ(control(navigator, "condition").text(), "Worn");
    // The error line is in view.
    QWidget* line = control(navigator, "handoff_error").widget();
    ASSERT_TRUE(test::waitUntil(
        [&] { return navigator.rect().contains(QRect(line->mapTo(&navigator, QPoint(0, 0)), line->size())); }));
}

TEST(HandoffKycTest, RentingOutToACustomerWhoseKycIsNotVerifiedWarnsOnceAndSendsTheSame)
{
    test::LoopbackServer server;
    const std::string rentals = Json{
        {"data", Json::array({
                     Json{{"id", 1},
                          {"number", "RN-1"},
                          {"customer", {{"id", 7}, {"full_name", "Asha Rao"}}},
                          {"status", "READY_FOR_RENT"}},
                     Json{{"id", 2},
                          {"number", "RN-2"},
                          {"customer", {{"id", 8}, {"full_name", "Ravi Iyer"}}},
                          {"status", "READY_FOR_RENT"}},
                 })}}.dump();
    const std::string customers =
        Json{{"data", Json::array({Json{{"id", 7}, {"full_name", "Asha Rao"}, {"kyc_status", "PENDING"}},
                                   Json{{"id", 8}, {"full_name", "Ravi Iyer"}, {"kyc_status", "VERIFIED"}}})}}
            .dump();
    server.setHandler([&](const test::RecordedRequest& r) {
        if (r.method == "GET" && r.target == "/api/v1/rentals")
            return test::ScriptedResponse{200, rentals};
        if (r.method == "GET" && r.target == "/api/v1/customers")
            return test::ScriptedResponse{200, customers};
        return test::ScriptedResponse{200, "{\"data\":{}}"};
    });
    auto container = test::makeTestContainer(server.baseUrl());
    container->notifier(gateProvider).open(ShopLogin{"token-a", "refresh-a", "Priya", {{"1", "Sharma Tools"}}, {}});
    HandoffScreen screen(*container, true);
    test::showWindow(screen, {1280, 720});
    ASSERT_TRUE(test::waitUntil([&] { return control(screen, "handoff_1").exists(); }));
    control(screen, "handoff_1").click();
    ASSERT_TRUE(test::waitUntil([&] { return control(screen, "handoff_kyc").exists(); }));
    EXPECT_EQ(control(screen, "handoff_kyc").text(),
              "The customer's KYC is not verified (PENDING). Check their ID before handing over.");
    control(screen, "handoff_2").click();
    ASSERT_TRUE(test::waitUntil([&] { return !control(screen, "handoff_kyc").exists(); }));
    // Nothing is blocked, and the request is the same.
    control(screen, "handoff_1").click();
    control(screen, "agreement_accepted").click();
    control(screen, "deposit_received").click();
    control(screen, "rent_out_submit").click();
    ASSERT_TRUE(test::waitUntil([&] { return control(screen, "handoff_done").exists(); }));
    std::vector<test::RecordedRequest> posts = server.requests();
    std::erase_if(posts, [](const test::RecordedRequest& r) { return r.method != "POST"; });
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts.front().body,
              R"({"status":"ACTIVE","agreement_accepted":true,"deposit_received":true,"condition":"GOOD"})");
}

// The rental id comes from the service: it goes into the path as one segment, whatever it holds.
TEST(HandoffPathTest, TheRentalIdIsSentAsOnePathSegment)
{
    struct Case {
        std::string id;
        std::string path;
    };
    const Case cases[] = {
        {"42", "/api/v1/rentals/42/transition"},
        {"r-17", "/api/v1/rentals/r-17/transition"},
        {"../a/b?c#d%e f", "/api/v1/rentals/..%2Fa%2Fb%3Fc%23d%25e%20f/transition"},
        // A folder step cannot be made one segment: nothing is sent, the service's answer was unusable.
        {"..", ""},
        {".", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        test::LoopbackServer server;
        Json rentals = Json::object();
        rentals["data"] = Json::array({Json{{"id", c.id}, {"number", "RN-1"}, {"status", "READY_FOR_RENT"}}});
        const std::string list = rentals.dump();
        server.setHandler([list](const test::RecordedRequest& r) {
            return r.method == "GET" ? test::ScriptedResponse{200, list} : test::ScriptedResponse{200, "{}"};
        });
        auto container = test::makeTestContainer(server.baseUrl());
        container->notifier(gateProvider).open(ShopLogin{"token-a", "refresh-a", "Priya", {{"1", "Sharma Tools"}}, {}});
        Subscription keep = container->listen(listProvider("/rentals"), [] {});
        HandoffScreen screen(*container, true);
        test::showWindow(screen, {800, 900});
        const QString card = "handoff_" + QString::fromStdString(c.id);
        ASSERT_TRUE(test::waitUntil([&] { return control(screen, card).exists(); }));
        control(screen, card).click();
        control(screen, "agreement_accepted").click();
        control(screen, "deposit_received").click();
        control(screen, "rent_out_submit").click();
        std::vector<test::RecordedRequest> posts;
        if (c.path.empty()) {
            ASSERT_TRUE(test::waitUntil([&] { return control(screen, "handoff_error").exists(); }));
            EXPECT_EQ(control(screen, "handoff_error").text(), "The shop returned an unexpected response.");
            posts = server.requests();
            std::erase_if(posts, [](const test::RecordedRequest& r) { return r.method != "POST"; });
            EXPECT_TRUE(posts.empty());
            continue;
        }
        ASSERT_TRUE(test::waitUntil([&] { return control(screen, "handoff_done").exists(); }));
        posts = server.requests();
        std::erase_if(posts, [](const test::RecordedRequest& r) { return r.method != "POST"; });
        ASSERT_EQ(posts.size(), 1u);
        const test::RecordedRequest& sent = posts.front();
        EXPECT_EQ(sent.target, c.path);
        EXPECT_EQ(sent.body,
                  R"({"status":"ACTIVE","agreement_accepted":true,"deposit_received":true,"condition":"GOOD"})");
    }
}

} // namespace
} // namespace kelbrook
