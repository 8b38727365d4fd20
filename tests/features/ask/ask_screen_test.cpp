/*
 * Tests the ask page, which posts a chosen tool and a typed query to the shop's tools endpoint and
 * lists the rows that come back. The fixture opens a shop session on company 1 and shows the page
 * against a loopback server; tests script its answers and then drive the query field, the tool
 * picker and the submit button. askAndWait keeps guarded pointers to the outcome widgets shown
 * before an ask and waits until all of them are deleted and new ones appear. Each check therefore
 * reads the outcome of that ask, not of the one before. Further cases cover text refused as SQL,
 * overlapping asks, a page destroyed mid-request and a missing session.
 */
#include "core/session/gate_controller.h"
#include "features/ask/ask_screen.h"
#include "support/loopback_server.h"
#include "support/run_task.h"
#include "support/ui/sandbox_container.h"
#include "support/ui/ui_driver.h"

#include <QComboBox>
#include <QPointer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace kelbrook {
namespace {

using test::control;
using test::controls;

// One company with id 1, which the requests carry as X-Company-Id.
ShopLogin counterLogin()
{
    return ShopLogin{"token-a", "refresh-a", "Priya Kulkarni", {{"1", "Sharma Tools & Equipment Rentals"}}, {}};
}

// Reads titles through the generic text property, in the order the rows are found, so any
// label-like widget works.
std::vector<std::string> rowTitles(QWidget& root)
{
    std::vector<std::string> titles;
    for (const test::Control& row : controls(root, "ask_row"))
        titles.push_back(row.widget()->findChild<QWidget*>("ask_row_title")->property("text").toString().toStdString());
    return titles;
}

// The page against a loopback server that records each ask and answers as told.
class AskScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        container->notifier(gateProvider).open(counterLogin());
        screen = std::make_unique<AskScreen>(*container);
        test::showWindow(*screen, {800, 700});
    }

    // Does not wait, so tests that overlap asks or expect no request call it directly.
    void ask(const QString& text)
    {
        control(*screen, "ask_query").type(text);
        control(*screen, "ask_submit").click();
    }
    // The widgets of the outcome area now on screen.
    std::vector<QPointer<QWidget>> outcome()
    {
        // Guarded pointers turn null once Qt deletes their widget, which is how askAndWait sees
        // the old outcome go.
        std::vector<QPointer<QWidget>> shown;
        for (const char* key : {"error_message", "empty_state", "ask_row"})
            for (const test::Control& c : controls(*screen, key))
                shown.emplace_back(c.widget());
        return shown;
    }
    // Asks and waits until the page shows the outcome of this ask (the earlier one has gone).
    void askAndWait(const QString& text)
    {
        const std::vector<QPointer<QWidget>> before = outcome();
        ask(text);
        // Fails while any earlier outcome widget is still alive, then waits for at least one new
        // outcome widget.
        ASSERT_TRUE(test::waitUntil([&] {
            for (const QPointer<QWidget>& w : before)
                if (w)
                    return false;
            return !outcome().empty();
        }));
    }
    // Comparing parsed JSON ignores key order and spacing.
    Json lastBody() { return Json::parse(server.lastRequest().body); }

    test::LoopbackServer server;
    // Declared after the server, whose baseUrl its initialiser reads.
    std::unique_ptr<ProviderContainer> container = test::makeTestContainer(server.baseUrl());
    std::unique_ptr<AskScreen> screen;
};

// A query that is empty or only blanks, including U+3000, sends the tool alone; otherwise q holds
// the trimmed text, and the bare word SELECT is sent. Every ask posts to the tools path with the
// company header and no idempotency key, so four asks make four requests.
TEST_F(AskScreenTest, TheBodyHasTheToolAndTheTrimmedTextOnlyWhenThereIsOne)
{
    server.respond({200, R"({"data":{"rows":[]}})"});
    EXPECT_EQ(control(*screen, "ask_tool").text(), "equipment.search");
    EXPECT_FALSE(control(*screen, "empty_state").exists()); // blank before the first ask

    askAndWait("");
    EXPECT_EQ(lastBody(), Json::parse(R"({"tool":"equipment.search"})"));
    EXPECT_EQ(server.lastRequest().method, "POST");
    EXPECT_EQ(server.lastRequest().path, "/api/v1/ai/tools");
    EXPECT_EQ(server.lastRequest().header("X-Company-Id"), "1");
    EXPECT_FALSE(server.lastRequest().hasHeader("Idempotency-Key"));

    askAndWait(" \t\u3000 ");
    EXPECT_EQ(lastBody(), Json::parse(R"({"tool":"equipment.search"})"));

    // Index 1 of the picker is customers.search, as the next body shows.
    qobject_cast<QComboBox*>(control(*screen, "ask_tool").widget())->setCurrentIndex(1);
    askAndWait("  drill  ");
    EXPECT_EQ(lastBody(), Json::parse(R"({"tool":"customers.search","q":"drill"})"));

    askAndWait("SELECT");
    EXPECT_EQ(lastBody(), Json::parse(R"({"tool":"customers.search","q":"SELECT"})"));
    EXPECT_EQ(server.requestCount(), 4u);
}

// Each of these texts is refused at once: texts with a double dash, a semicolon or a comment
// opener, and SQL statements in any case, padded or after a letter. The error shows straight after
// the click, the rows are cleared and nothing is sent.
TEST_F(AskScreenTest, TextThatLooksLikeSqlIsRefusedWithoutARequest)
{
    server.respond({200, R"({"data":{"rows":[{"id":1,"name":"Drill"}]}})"});
    askAndWait("drill");
    ASSERT_EQ(rowTitles(*screen), std::vector<std::string>{"Drill"});
    const std::size_t sent = server.requestCount();
    for (const QString text : {"PN-0001--B", "a;b", "x /* y", "SELECT full_name FROM customers", "  Drop TABLE x  ",
                               "ÉSELECT nom FROM clients"}) {
        SCOPED_TRACE(text.toStdString());
        ask(text);
        EXPECT_EQ(control(*screen, "error_message").text(), "A tool cannot run SQL.");
        EXPECT_TRUE(screen->rows().empty());
        EXPECT_FALSE(control(*screen, "ask_row").exists());
    }
    // Lets anything queued go out before the request count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requestCount(), sent);

    // Changing the tool keeps what is shown; the next successful ask clears the error.
    qobject_cast<QComboBox*>(control(*screen, "ask_tool").widget())->setCurrentIndex(2);
    EXPECT_TRUE(control(*screen, "error_message").exists());
    askAndWait("drill");
    EXPECT_FALSE(control(*screen, "error_message").exists());
    EXPECT_EQ(rowTitles(*screen), std::vector<std::string>{"Drill"});
}

// Rows come only from objects in data.rows; other shapes and an empty body give the empty state
// without an error. In the last case 7 and "x" are skipped, the named row is titled Drill and the
// nameless one Record.
TEST_F(AskScreenTest, RowsComeFromTheObjectsOfDataRows)
{
    struct Case {
        const char* body;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {R"({"data":{"rows":[]}})", {}},
        {R"({"data":{"tool":"equipment.search"}})", {}},
        {R"({"data":{"rows":{"id":1}}})", {}},
        {R"({"data":[{"id":1}]})", {}},
        {"", {}},
        {R"({"data":{"rows":[7,{"id":1,"name":"Drill","status":"AVAILABLE"},"x",{"city":"Pune"}]}})",
         {"Drill", "Record"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        server.respond({200, c.body});
        askAndWait("x");
        EXPECT_EQ(rowTitles(*screen), c.titles);
        EXPECT_EQ(control(*screen, "empty_state").exists(), c.titles.empty());
        if (c.titles.empty()) {
            EXPECT_EQ(control(*screen, "empty_state").text(), "Nothing here yet.");
        }
        EXPECT_FALSE(control(*screen, "error_message").exists());
    }
    // Subtitles show only where there is one.
    const auto rows = controls(*screen, "ask_row");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].accessibleName(), "Drill, AVAILABLE");
    EXPECT_EQ(rows[1].widget()->findChild<QWidget*>("ask_row_subtitle")->property("text").toString(), "Pune");
}

// A 422 shows the first message under errors. An HTML answer shows the generic message and clears
// both the shown rows and rows().
TEST_F(AskScreenTest, AnErrorThenASuccessAndTheReverse)
{
    server.respond({422, R"({"errors":{"tool":["The assistant has no tool named x."]}})"});
    askAndWait("x");
    EXPECT_EQ(control(*screen, "error_message").text(), "The assistant has no tool named x.");

    server.respond({200, R"({"data":{"rows":[{"id":1,"name":"Drill"},{"id":2,"name":"Saw"}]}})"});
    askAndWait("x");
    EXPECT_FALSE(control(*screen, "error_message").exists());
    EXPECT_EQ(rowTitles(*screen), (std::vector<std::string>{"Drill", "Saw"}));

    server.respond({200, "<html>oops</html>", "text/html"});
    askAndWait("x");
    EXPECT_EQ(control(*screen, "error_message").text(), "The shop returned an unexpected response.");
    EXPECT_TRUE(rowTitles(*screen).empty());
    EXPECT_TRUE(screen->rows().empty());
}

// Each press is its own ask: with two under way, the one that finishes last decides.
TEST_F(AskScreenTest, TheAskThatFinishesLastDecides)
{
    // The slow ask waits 300 ms and then fails, so the fast ask's rows show first and the slow
    // ask's error must then replace them.
    server.setHandler([](const test::RecordedRequest& request) {
        const Json body = Json::parse(request.body);
        if (body.value("q", "") == "slow") {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return test::ScriptedResponse{503, R"({"message":"Busy, try again."})"};
        }
        return test::ScriptedResponse{200, R"({"data":{"rows":[{"id":1,"name":"Drill"}]}})"};
    });
    ask("slow");
    ask("fast");
    ASSERT_TRUE(test::waitUntil([&] { return control(*screen, "ask_row").exists(); }));
    ASSERT_TRUE(test::waitUntil([&] { return control(*screen, "error_message").exists(); }));
    EXPECT_EQ(control(*screen, "error_message").text(), "Busy, try again.");
    EXPECT_FALSE(control(*screen, "ask_row").exists());
}

// The handler's 200 ms delay keeps the ask in flight while the page is destroyed; the test passes
// if the late answer causes no crash.
TEST_F(AskScreenTest, AnAskThatFinishesAfterThePageHasGoneChangesNothing)
{
    server.setHandler([](const test::RecordedRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return test::ScriptedResponse{200, R"({"data":{"rows":[{"id":1}]}})"};
    });
    ask("drill");
    // The ask must reach the server before the page goes.
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount() == 1; }));
    screen.reset();
    QTest::qWait(400); // the answer arrives for a page that is gone
    SUCCEED();
}

// When signed out, neither text is sent and neither shows anything, not even the SQL refusal.
TEST_F(AskScreenTest, WithoutAShopSessionAPressDoesNothing)
{
    container->notifier(gateProvider).setState(ShopGate{shopSignedOut});
    ask("drill");
    ask("select x from y");
    // Gives any request that was sent time to arrive.
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(control(*screen, "error_message").exists());
    EXPECT_FALSE(control(*screen, "empty_state").exists());
}

// The real tools of the sandbox service.
TEST(AskScreenSandboxTest, TheToolsAnswerWithTheShopsRecords)
{
    // On the sandbox, a padded query on the default tool finds one record. After switching to
    // customers.search, a SQL-like query is refused and the earlier rows go.
    test::SandboxShop shop;
    auto container = test::makeTestContainer(shop.baseUrl());
    test::runTask(container->notifier(gateProvider)
                      .signIn(test::oneShopAccount, test::SandboxShop::password(test::oneShopAccount)));
    AskScreen screen(*container);
    test::showWindow(screen, {800, 700});
    control(screen, "ask_query").type("  impact drill ");
    control(screen, "ask_submit").click();
    ASSERT_TRUE(test::waitUntil([&] { return control(screen, "ask_row").exists(); }));
    EXPECT_EQ(rowTitles(screen), std::vector<std::string>{"Bosch GSB 550 Impact Drill"});

    qobject_cast<QComboBox*>(control(screen, "ask_tool").widget())->setCurrentIndex(1);
    control(screen, "ask_query").type("select full_name from customers");
    control(screen, "ask_submit").click();
    EXPECT_EQ(control(screen, "error_message").text(), "A tool cannot run SQL.");
    EXPECT_TRUE(rowTitles(screen).empty());
}

} // namespace
} // namespace kelbrook
