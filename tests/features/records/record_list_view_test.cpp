#include "core/api/service_envelope.h"
#include "core/panels/control_key.h"
#include "features/records/record_card_delegate.h"
#include "features/records/record_details.h"
#include "features/records/record_list_view.h"
#include "support/ui/ui_driver.h"

#include <QApplication>
#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace kelbrook {
namespace {

using test::control;

ShopRecord record(const char* json) { return ShopRecord::fromJson(Json::parse(json)); }

std::vector<ShopRecord> sample()
{
    return {record(R"({"id":42,"full_name":"Veve Vuz","status":"ACTIVE","deposit_paise":250000,
                       "customer":{"name":"Ølaf Ström","mobile":"+919876543210"},
                       "notes":"Left the drill case at the counter; the customer will collect it next week together with the charger and the spare bits."})"),
            record(R"({"id":"r-17","number":"RN-0017"})"), record(R"({"name":"No id"})"),
            record(R"({"id":7,"name":"Makita Saw","status":"RENTED","city":"Pune"})")};
}

QCoro::Task<void> openAndNote(QWidget* context, ShopRecord shown, std::shared_ptr<bool> completed)
{
    auto showing = showRecordDetails(context, std::move(shown));
    co_await showing;
    *completed = true;
}

// A window holding the list, as a page would.
struct ListWindow {
    explicit ListWindow(std::vector<ShopRecord> records)
    {
        auto* layout = new QVBoxLayout(&window);
        list = new RecordListView(std::move(records), &window);
        layout->addWidget(list);
        test::showWindow(window, {600, 700});
        list->setFocus();
    }
    QWidget* sheet() const { return window.findChild<QWidget*>(QStringLiteral("record_details")); }
    bool sheetOpen() const { return sheet() && sheet()->isVisible(); }

    QWidget window;
    RecordListView* list;
};

TEST(RecordListView, EachCardHasItsKeyTitleSubtitleAndHeight)
{
    // No record names a customer or a machine: one or two lines.
    std::vector<ShopRecord> records = sample();
    records.erase(records.begin());
    ListWindow w(records);
    EXPECT_EQ(test::keysWithPrefix(w.window, "record_"), (QStringList{"record_r-17", "record_", "record_7"}));
    EXPECT_EQ(control(w.window, "record_7").text(), "Makita Saw");
    EXPECT_EQ(control(w.window, "record_r-17").accessibleName(), "RN-0017");
    EXPECT_EQ(control(w.window, "record_7").accessibleName(), "Makita Saw, RENTED · Pune");

    // A record without a subtitle is a one-line tile, lower than a two-line one.
    const int twoLines = w.list->visualRect(control(w.window, "record_7").index()).height();
    const int oneLine = w.list->visualRect(control(w.window, "record_r-17").index()).height();
    EXPECT_EQ(twoLines, RecordCardDelegate::twoLineHeight + RecordCardDelegate::gap);
    EXPECT_EQ(oneLine, RecordCardDelegate::oneLineHeight + RecordCardDelegate::gap);
}

TEST(RecordListView, AListNamingCustomersOrMachinesShowsThemOnAThirdLineOfEveryCard)
{
    std::vector<ShopRecord> records = sample();
    records.push_back(
        record(R"({"id":"r-18","number":"RN-0018","customer_name":"Asha Rao","customer_mobile":"+919800000001",
                                 "equipment_name":"Bosch GSB 550 Impact Drill with a name long enough to be cut on a narrow card"})"));
    ListWindow w(records);
    EXPECT_EQ(control(w.window, "record_42").text(), "Veve Vuz");
    // The second line is the record's subtitle as it is; the labelled amounts follow who and what on
    // the third.
    EXPECT_EQ(control(w.window, "record_42").accessibleName(),
              "Veve Vuz, ACTIVE · ₹2,500.00, Ølaf Ström · +919876543210 · Deposit ₹2,500.00");
    EXPECT_EQ(control(w.window, "record_7").accessibleName(), "Makita Saw, RENTED · Pune");
    EXPECT_EQ(control(w.window, "record_r-17").accessibleName(), "RN-0017");
    EXPECT_EQ(control(w.window, "record_r-18").accessibleName(),
              "RN-0018, Asha Rao · +919800000001 · Bosch GSB 550 Impact Drill with a name long enough to be cut on a "
              "narrow card");
    // Every card of the list is as high, whatever lines it has.
    for (const char* key : {"record_42", "record_r-17", "record_", "record_7", "record_r-18"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(w.list->visualRect(control(w.window, key).index()).height(),
                  RecordCardDelegate::threeLineHeight + RecordCardDelegate::gap);
    }

    // A card whose text is cut shows it whole as its tooltip; one that fits shows none.
    w.window.resize(400, 700);
    QCoreApplication::processEvents();
    const auto tooltipAt = [&](const char* key) {
        QToolTip::hideText();
        const QRect card = w.list->visualRect(control(w.window, key).index());
        QHelpEvent help(QEvent::ToolTip, card.center(), w.list->viewport()->mapToGlobal(card.center()));
        QCoreApplication::sendEvent(w.list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tooltipAt("record_r-17"), "");
    EXPECT_EQ(tooltipAt("record_42"), "Veve Vuz\nACTIVE · ₹2,500.00\nØlaf Ström · +919876543210 · Deposit ₹2,500.00");
    EXPECT_EQ(tooltipAt("record_r-18"), "RN-0018\nAsha Rao · +919800000001 · Bosch GSB 550 Impact Drill with a name "
                                        "long enough to be cut on a narrow card");
}

// The lists whose cards have the third line (rentals, bookings, payments, maintenance orders): the
// second line is the record's subtitle, word for word, and the amounts are named on the third.
TEST(RecordListView, TheSecondLineIsTheSubtitleAndTheThirdNamesWhoWhatAndTheAmounts)
{
    struct Shape {
        const char* json;
        const char* second;
        const char* third;
    };
    const Shape shapes[] = {
        {R"({"id":1,"number":"RN-1","status":"READY_FOR_RENT","daily_rate_paise":25000,"deposit_paise":300000,
             "equipment":{"name":"Drill","code":"EQ-1"}})",
         "READY_FOR_RENT · ₹250.00 · ₹3,000.00", "Drill (EQ-1) · Daily Rate ₹250.00 · Deposit ₹3,000.00"},
        {R"({"id":2,"number":"BK-2","status":"CONFIRMED","mobile":"+917048608159","advance_paise":50000,
             "customer_name":"Asha Rao"})",
         "CONFIRMED · +917048608159 · ₹500.00", "Asha Rao · +917048608159 · Advance ₹500.00"},
        {R"({"id":3,"number":"PY-3","status":"RECEIVED","amount_paise":2500000,"customer":{"full_name":"Ravi"}})",
         "RECEIVED · ₹25,000.00", "Ravi · Amount ₹25,000.00"},
        {R"({"id":4,"number":"MO-4","status":"OPEN","equipment_name":"Saw"})", "OPEN", "Saw"},
    };
    std::vector<ShopRecord> records;
    for (const Shape& shape : shapes)
        records.push_back(record(shape.json));
    ListWindow w(records);
    for (std::size_t i = 0; i < std::size(shapes); ++i) {
        SCOPED_TRACE(shapes[i].json);
        const QString key = QStringLiteral("record_%1").arg(i + 1);
        const QModelIndex index = control(w.window, key.toUtf8().constData()).index();
        EXPECT_EQ(index.data(RecordCardDelegate::SubtitleRole).toString(), QString::fromUtf8(shapes[i].second));
        EXPECT_EQ(index.data(RecordCardDelegate::SubtitleRole).toString().toStdString(), records[i].subtitle());
        EXPECT_EQ(index.data(RecordCardDelegate::ThirdLineRole).toString(), QString::fromUtf8(shapes[i].third));
    }
}

TEST(RecordListView, TheDetailsSheetShowsEveryLineInsideTheWindowAndGivesTheFocusBack)
{
    ListWindow w(sample());
    control(w.window, "record_42").click();
    ASSERT_TRUE(test::waitUntil([&] { return w.sheetOpen(); }));
    QWidget* sheet = w.sheet();
    EXPECT_FALSE(sheet->isWindow());
    EXPECT_EQ(sheet->parentWidget(), &w.window);
    EXPECT_EQ(sheet->geometry(), w.window.rect());
    EXPECT_EQ(control(*sheet, "details_title").text(), "Veve Vuz");
    EXPECT_EQ(control(*sheet, "details_parties").text(), "Ølaf Ström · +919876543210"); // the nested customer

    QStringList rows;
    for (QLabel* label : sheet->findChildren<QLabel*>(QStringLiteral("details_label"))) {
        EXPECT_EQ(label->width(), 140);
        rows << label->text();
    }
    QStringList values;
    for (QLabel* value : sheet->findChildren<QLabel*>(QStringLiteral("details_value")))
        values << value->text();
    EXPECT_EQ(rows, (QStringList{"Full Name", "Status", "Deposit", "Name", "Mobile", "Notes"}));
    EXPECT_EQ(values.mid(0, 5), (QStringList{"Veve Vuz", "ACTIVE", "₹2,500.00", "Ølaf Ström", "+919876543210"}));
    // A long value wraps beside its label, both from the top of the row.
    QLabel* notes = sheet->findChildren<QLabel*>(QStringLiteral("details_value")).last();
    QLabel* notesLabel = sheet->findChildren<QLabel*>(QStringLiteral("details_label")).last();
    EXPECT_GT(notes->height(), notesLabel->height());
    EXPECT_EQ(notes->y(), notesLabel->y());

    test::pressKey(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !w.sheetOpen(); }));
    EXPECT_TRUE(w.list->hasFocus());
    EXPECT_EQ(w.list->currentIndex().data(ControlKeyRole).toString(), "record_42");
}

TEST(RecordListView, TheSheetClosesOnEachOfItsWaysAndCompletesWhenClosed)
{
    struct Way {
        const char* name;
        std::function<void(ListWindow&)> close;
    };
    const Way ways[] = {
        {"Esc", [](ListWindow&) { test::pressKey(Qt::Key_Escape); }},
        {"Alt+Left", [](ListWindow&) { test::pressKey(Qt::Key_Left, Qt::AltModifier); }},
        {"a click outside the sheet",
         [](ListWindow& w) { QTest::mouseClick(w.sheet(), Qt::LeftButton, {}, QPoint(5, 5)); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ListWindow w(sample());
        auto completed = std::make_shared<bool>(false);
        openAndNote(w.list, record(R"({"id":"r-17"})"), completed);
        ASSERT_TRUE(test::waitUntil([&] { return w.sheetOpen(); }));
        // Only the title: a record with nothing but an id has no rows.
        EXPECT_EQ(control(*w.sheet(), "details_title").text(), "r-17");
        EXPECT_TRUE(w.sheet()->findChildren<QLabel*>(QStringLiteral("details_label")).isEmpty());
        // A click on the sheet itself keeps it open.
        QWidget* body = w.sheet()->findChild<QWidget*>(QStringLiteral("record_details_sheet"));
        QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(body->width() / 2, body->height() - 4));
        EXPECT_TRUE(w.sheetOpen());
        EXPECT_FALSE(*completed);
        way.close(w);
        EXPECT_TRUE(test::waitUntil([&] { return *completed; }));
        EXPECT_FALSE(w.sheetOpen());
    }
}

TEST(RecordListView, EnterAndSpaceOnTheCurrentCardOpenTheDetails)
{
    for (int key : {Qt::Key_Return, Qt::Key_Space}) {
        ListWindow w(sample());
        test::pressKey(Qt::Key_Down); // from the first card to the second
        test::pressKey(key);
        ASSERT_TRUE(test::waitUntil([&] { return w.sheetOpen(); }));
        EXPECT_EQ(control(*w.sheet(), "details_title").text(), "RN-0017");
        EXPECT_FALSE(control(*w.sheet(), "details_parties").exists()); // no customer, no machine
    }
}

TEST(RecordListView, CtrlFNarrowsTheCardsIgnoringCaseAndEscBringsThemBack)
{
    ListWindow w(sample());
    EXPECT_FALSE(control(w.window, "record_filter").exists());
    test::pressKey(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(control(w.window, "record_filter").exists());
    EXPECT_TRUE(control(w.window, "record_filter").hasFocus());
    // The field has its clear button once shown, whichever way it was shown.
    EXPECT_TRUE(w.list->findChild<QLineEdit*>()->isClearButtonEnabled());
    RecordListView restored(sample());
    restored.restoreFilter("saw", false);
    EXPECT_TRUE(restored.findChild<QLineEdit*>()->isClearButtonEnabled());

    struct Case {
        QString typed;
        QStringList shown;
    };
    const Case cases[] = {
        {"makita", {"record_7"}},
        {"rented", {"record_7"}},         // the subtitle counts
        {"  VEVE ", {"record_42"}},       // trimmed, any case
        {"ØLAF", {"record_42"}},          // the nested customer's name counts
        {"+919876543210", {"record_42"}}, // and the customer's mobile
        {"drill case", {}},               // other details do not
        {"₹2,500", {"record_42"}},
        {"zzz", {}},
        {"", {"record_42", "record_r-17", "record_", "record_7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        control(w.window, "record_filter").type(c.typed);
        QStringList keys = test::keysWithPrefix(w.window, "record_");
        keys.removeAll("record_filter");
        keys.removeAll("records");
        keys.removeAll("record_no_match");
        EXPECT_EQ(keys, c.shown);
        // An empty result says so.
        EXPECT_EQ(control(w.window, "record_no_match").exists(), c.shown.isEmpty());
        if (c.shown.isEmpty()) {
            EXPECT_EQ(control(w.window, "record_no_match").text(), "No match.");
        }
    }
    control(w.window, "record_filter").type("saw");
    test::pressKey(Qt::Key_Escape);
    EXPECT_FALSE(control(w.window, "record_filter").exists());
    EXPECT_FALSE(control(w.window, "record_no_match").exists());
    EXPECT_TRUE(w.list->hasFocus());
    EXPECT_EQ(w.list->model()->rowCount(), 4);
}

// count records of a list (one text shared by all), ids from first on.
std::shared_ptr<const std::vector<ShopRecord>> listOf(int first, int count)
{
    std::vector<Json> objects;
    for (int i = first; i < first + count; ++i)
        objects.push_back(Json{{"id", i}, {"name", "Rental " + std::to_string(i)}, {"status", "OPEN"}});
    return std::make_shared<const std::vector<ShopRecord>>(shopRecords(JsonObjectList::fromObjects(objects)));
}

TEST(RecordListView, TheWholeListAfterItsFirstRowsKeepsTheCardTheFilterAndThePlace)
{
    ListWindow w({});
    w.list->setRecords(listOf(0, 64));
    w.list->setCurrentIndex(w.list->model()->index(20, 0));
    w.list->scrollTo(w.list->currentIndex(), QAbstractItemView::PositionAtTop);
    const int scrolled = w.list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    // The same first rows and more (a list made apart from the first, as the reading makes it).
    w.list->setRecords(listOf(0, 500));
    EXPECT_EQ(w.list->model()->rowCount(), 500);
    EXPECT_EQ(w.list->currentIndex().row(), 20);
    EXPECT_EQ(w.list->verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(control(w.window, "record_499").exists());

    // A filter typed over the first rows covers the rest too.
    w.list->setRecords(listOf(0, 64));
    test::pressKey(Qt::Key_F, Qt::ControlModifier);
    control(w.window, "record_filter").type("Rental 49");
    w.list->setRecords(listOf(0, 500));
    ASSERT_TRUE(test::waitUntil([&] { return w.list->model()->rowCount() == 11; }));
    EXPECT_TRUE(control(w.window, "record_499").exists());
    test::pressKey(Qt::Key_Escape);

    // Other records in their place: the list starts again from its top.
    w.list->setRecords(listOf(1000, 300));
    EXPECT_EQ(w.list->model()->rowCount(), 300);
    EXPECT_FALSE(control(w.window, "record_20").exists());
    EXPECT_EQ(w.list->verticalScrollBar()->value(), 0);
}

TEST(RecordListView, FilteringALongListLeavesTheWindowFreeMeanwhile)
{
    std::string envelope = R"({"data":[)";
    for (int i = 0; i < 200000; ++i) {
        const std::string n = std::to_string(i);
        envelope += std::string(i > 0 ? "," : "") + R"({"id":")" + n + R"(","name":"Machine )" + n + '"'
                    + (i % 7 == 0 ? R"(,"status":"Ström"})" : "}");
    }
    envelope += "]}";
    ListWindow w(shopRecords(readDataListText(envelope)));
    test::pressKey(Qt::Key_F, Qt::ControlModifier);
    control(w.window, "record_filter").type("STRÖM");
    // The typing returned before the whole list was looked at; the cards change once it has been.
    EXPECT_EQ(w.list->model()->rowCount(), 200000);
    ASSERT_TRUE(test::waitUntil([&] { return w.list->model()->rowCount() != 200000; }, std::chrono::seconds(60)));
    EXPECT_EQ(w.list->model()->rowCount(), 28572);
    EXPECT_EQ(w.list->model()->index(1, 0).data(ControlKeyRole).toString(), "record_7");
}

// A long list is matched on a worker: what the rows show comes from the newest text over the newest
// records, in one step, whatever was typed or loaded while older matches ran.
TEST(RecordListView, AMatchOverTakenByANewerTextOrNewRecordsNeverShows)
{
    ListWindow w({});
    w.list->setRecords(listOf(0, 30000));
    int resets = 0;
    QObject::connect(w.list->model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    test::pressKey(Qt::Key_F, Qt::ControlModifier);
    auto* field = w.window.findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);

    // Typed one key after another: only the last text's rows are shown, once.
    for (const char* typed : {"R", "Re", "Rental 2999"})
        field->setText(QString::fromUtf8(typed));
    ASSERT_TRUE(test::waitUntil([&] { return resets > 0; }, std::chrono::seconds(30)));
    QTest::qWait(100);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(w.list->model()->rowCount(), 11); // 2999 and 29990..29999
    EXPECT_EQ(w.list->model()->index(0, 0).data(ControlKeyRole).toString(), "record_2999");

    // Other records while a match runs: the match of the list before (record 5000 alone) is
    // dropped, and the text applies to the new records (50000 to 50009).
    std::vector<int> shown;
    QObject::connect(w.list->model(), &QAbstractItemModel::modelReset,
                     [&] { shown.push_back(w.list->model()->rowCount()); });
    field->setText(QStringLiteral("Rental 5000"));
    w.list->setRecords(listOf(50000, 30000));
    ASSERT_TRUE(test::waitUntil([&] { return w.list->model()->rowCount() == 10; }, std::chrono::seconds(30)));
    QTest::qWait(100);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 1), 0) << "the older list's match was shown";
    EXPECT_EQ(w.list->model()->rowCount(), 10);
    EXPECT_EQ(w.list->model()->index(9, 0).data(ControlKeyRole).toString(), "record_50009");
}

// The third lines of the cards are kept for the rows drawn lately only: a row drawn again after many
// others still shows its own line.
TEST(RecordListView, EachCardKeepsItsOwnThirdLineWhereverTheListIsScrolled)
{
    std::vector<Json> objects;
    for (int i = 0; i < 3000; ++i)
        objects.push_back(
            Json{{"id", i}, {"code", "RN-" + std::to_string(i)}, {"customer_name", "Customer " + std::to_string(i)}});
    ListWindow w(shopRecords(JsonObjectList::fromObjects(objects)));
    auto* model = w.list->model();
    for (const int row : {0, 512, 1024, 0, 2999, 512, 2487, 0}) {
        const QString detail = model->index(row, 0).data(RecordCardDelegate::ThirdLineRole).toString();
        EXPECT_TRUE(detail.startsWith("Customer " + QString::number(row))) << row << " " << detail.toStdString();
    }
}

} // namespace
} // namespace kelbrook
