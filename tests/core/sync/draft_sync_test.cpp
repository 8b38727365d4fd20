/*
 * Drives DraftSync against a real temporary database and a loopback HTTP service, checking what
 * one run posts for the session's company and what it leaves in local_drafts. The fixture shares
 * one clock with the store, and each saved draft moves it a second forward, so the last_attempt
 * seconds a run writes can be worked out in advance. Outcomes are read back both through ShopStore
 * and straight from the table. Scripted handlers count their calls to answer each request
 * differently, and some delete rows through a second connection to the file while a request is
 * out.
 */
#include "core/sync/draft_sync.h"

#include "core/api/http_shop_api.h"
#include "core/database/database_test_support.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <future>
#include <map>

using namespace kelbrook;
using namespace kelbrook::test;
using namespace std::chrono;

namespace {

struct SyncFixture : ::testing::Test {
    TempDatabase t;
    // Starts at 1765793730 seconds; rental() adds one second before each save.
    std::shared_ptr<system_clock::time_point> now =
        std::make_shared<system_clock::time_point>(system_clock::time_point(1765793730s));
    // The lambda captures the shared pointer, not the time, so every later change to *now is what
    // the store reads.
    std::shared_ptr<ShopStore> store = std::make_shared<ShopStore>(t.db, [now = now] { return *now; });
    LoopbackServer server;
    // A short wait for the response head, so that a server that never answers is "out of reach"
    // quickly.
    std::shared_ptr<HttpShopApi> api = std::make_shared<HttpShopApi>(server.baseUrl(), 500ms);
    DraftSync sync{api, store};
    ShopSession session{"token-1", "Asha", "c1", "Kelbrook Tools"};

    // A rental draft saved one second after the previous one.
    ShopDraft rental(const std::string& company, const std::string& customer)
    {
        *now += 1s;
        // Blocks on the save; the returned draft's id is the Idempotency-Key its post will carry.
        return runTask(store->saveDraft(company, "rental",
                                        {{"customer_id", customer},
                                         {"equipment_id", "eq-7"},
                                         {"starts_at", "2026-01-02"},
                                         {"ends_at", "2026-01-04"}},
                                        "Drill for " + customer));
    }

    // A copy of the session pointed at another company, so each loop case works only on its own
    // drafts.
    ShopSession sessionFor(const std::string& company) const
    {
        ShopSession s = session;
        s.companyId = company;
        return s;
    }

    std::vector<SqlRow> rows(const std::string& company)
    {
        // Ordered by created_at, and each rental() save is a second later than the last, so rows
        // come back in the order the drafts were made; the column order here is what at(2) and
        // at(3) index below.
        return t.rows("SELECT id, status, retry_count, last_error, last_attempt FROM local_drafts "
                      "WHERE company_id = '"
                      + company + "' ORDER BY created_at");
    }
};

TEST_F(SyncFixture, WithNothingUnsyncedNoRequestIsSent)
{
    // With no drafts a run reports an empty DraftRun.
    EXPECT_EQ(runTask(sync.send(session)), DraftRun{});
    const ShopDraft d = rental("c1", "cu1");
    // A draft noted as a conflict is no longer sent, so this second send also posts nothing.
    runTask(store->noteResult(d.id, "Rental closed.", "conflict"));
    runTask(sync.send(session));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(SyncFixture, AcceptedRefusedAndUnreachableDraftsInOneRun)
{
    const ShopDraft first = rental("c1", "cu1");
    const ShopDraft second = rental("c1", "cu2");
    const ShopDraft third = rental("c1", "cu3");

    // The third request gets no answer until the run is over.
    std::promise<void> release;
    // Shared so the copy held by the server's handler can wait on it while the test thread
    // releases it later.
    std::shared_future<void> released = release.get_future().share();
    server.setHandler([released, n = std::make_shared<int>(0)](const RecordedRequest&) {
        // n counts handled requests: the first is accepted, the second refused with a field error,
        // the third held.
        switch ((*n)++) {
        case 0:
            return ScriptedResponse{201, R"({"data":{"id":"rental-1"}})"};
        case 1:
            return ScriptedResponse{422, R"({"message":"Invalid.","errors":{"customer_id":["Customer is blocked."]}})"};
        default:
            // Held past the api's 500ms wait for the response head, so that draft counts as out of
            // reach; wait_for bounds the hold to 10 seconds if release never comes.
            released.wait_for(10s);
            return ScriptedResponse{200, "{}"};
        }
    });
    std::vector<std::pair<int, int>> progress;
    const DraftRun run =
        runTask(sync.send(session, [&](int tried, int total) { progress.emplace_back(tried, total); }));
    // Released only after the run has returned, so the held handler can finish.
    release.set_value();
    EXPECT_EQ(run, (DraftRun{1, 1, 1, {"The shop could not be reached."}}));
    // Progress is reported once before the first post, as (0, 3), and again after each of the
    // three.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    const ShopDraft* sent[] = {&first, &second, &third};
    for (std::size_t i = 0; i < 3; ++i) {
        const RecordedRequest& r = requests[i];
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/api/v1/sync/drafts");
        EXPECT_EQ(r.header("Idempotency-Key"), sent[i]->id);
        EXPECT_EQ(r.header("Authorization"), "Bearer token-1");
        EXPECT_EQ(r.header("X-Company-Id"), "c1");
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        // The body is "kind" first, followed by the saved payload members in their saved order.
        EXPECT_EQ(r.body, R"({"kind":"rental","customer_id":")" + sent[i]->payload["customer_id"].get<std::string>()
                              + R"(","equipment_id":"eq-7","starts_at":"2026-01-02","ends_at":"2026-01-04"})");
    }

    // The accepted draft has no row left; both others show one attempt at 1765793733, which is
    // 1765793730 plus the three seconds the three rentals added.
    const std::vector<SqlRow> expected = {
        {second.id, "conflict", "1", "Customer is blocked.", "1765793733"},
        {third.id, "unsynced", "1", "The shop could not be reached.", "1765793733"},
    };
    EXPECT_EQ(rows("c1"), expected);
}

struct StatusCase {
    int status;
    const char* outcome;
};

// Refusals for good become conflicts and are never sent again; every other failure is retried by
// the next run under the same Idempotency-Key.
TEST_F(SyncFixture, FailureStatusDecidesWhetherTheDraftIsSentAgain)
{
    // 403, 404 and 422 end as conflicts; every other status here, 5xx included, leaves the draft
    // unsynced.
    const StatusCase cases[] = {{400, "unsynced"}, {401, "unsynced"}, {409, "unsynced"},
                                {429, "unsynced"}, {500, "unsynced"}, {503, "unsynced"},
                                {403, "conflict"}, {404, "conflict"}, {422, "conflict"}};
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.status);
        // A company per status keeps earlier cases' drafts out of this case's runs.
        const std::string company = "shop-" + std::to_string(c.status);
        const ShopDraft d = rental(company, "cu");
        // Cleared so only this case's requests are counted.
        server.clearRequests();
        server.respond({c.status, R"({"message":"Refused )" + std::to_string(c.status) + R"(."})"});
        runTask(sync.send(sessionFor(company)));
        // The second send posts a still-unsynced draft again and skips a conflict.
        runTask(sync.send(sessionFor(company)));

        const bool retried = std::string(c.outcome) == "unsynced";
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), retried ? 2u : 1u);
        for (const auto& r : requests)
            EXPECT_EQ(r.header("Idempotency-Key"), d.id);
        const auto stored = runTask(store->drafts(company));
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].status, c.outcome);
        EXPECT_EQ(stored[0].lastError, "Refused " + std::to_string(c.status) + ".");
        // retry_count counts attempts: 2 after two posts, 1 after one.
        EXPECT_EQ(rows(company).at(0).at(2), retried ? "2" : "1");
    }
}

TEST_F(SyncFixture, AnySuccessDeletesTheDraft)
{
    for (int i = 0; i < 4; ++i)
        rental("c1", "cu" + std::to_string(i));
    server.setHandler([n = std::make_shared<int>(0)](const RecordedRequest&) {
        switch ((*n)++) {
        case 0:
            // Four different 2xx answers whose bodies are empty, not JSON, an array or an object
            // with no id; each still removes its draft.
            return ScriptedResponse{204, "ignored body"};
        case 1:
            return ScriptedResponse{200, ""};
        case 2:
            return ScriptedResponse{200, "[1,2,3]"};
        default:
            return ScriptedResponse{202, R"({"data":"queued"})"};
        }
    });
    runTask(sync.send(session));
    EXPECT_EQ(server.requestCount(), 4u);
    EXPECT_TRUE(runTask(store->drafts("c1")).empty());
}

TEST_F(SyncFixture, AnotherShopsDraftsAreNeitherSentNorTouched)
{
    const ShopDraft theirs = rental("c2", "cu1");
    const ShopDraft mine = rental("c1", "cu2");
    // A 500 with an empty body, whose recorded error is shown on the last line of this test.
    server.respond({500, ""});
    runTask(sync.send(session));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.lastRequest().header("Idempotency-Key"), mine.id);
    // The other company's row is untouched: no attempt counted, no error, no attempt time.
    EXPECT_EQ(rows("c2"), (std::vector<SqlRow>{{theirs.id, "unsynced", "0", std::nullopt, std::nullopt}}));
    EXPECT_EQ(rows("c1").at(0).at(3), "The shop could not be reached."); // a 500 with an empty body
}

TEST_F(SyncFixture, PayloadKindReplacesTheFirstMemberInPlace)
{
    ShopDraft d;
    d.kind = "return";
    // The payload carries its own "kind" in the middle of its members.
    d.payload = Json::parse(R"({"rental_id":"r1","kind":"other","condition":"GOOD"})");
    // The payload's "other" wins over d.kind and moves to the front; the other members keep their
    // order.
    EXPECT_EQ(DraftSync::body(d).dump(), R"({"kind":"other","rental_id":"r1","condition":"GOOD"})");
}

// A failure that is not the service's answer ends the run at that draft, which keeps its row.
TEST_F(SyncFixture, ResponseThatCannotBeDecodedStopsTheRun)
{
    const ShopDraft first = rental("c1", "cu1");
    const ShopDraft second = rental("c1", "cu2");
    // The body claims UTF-8 but holds bytes that are not valid UTF-8, so decoding the answer
    // fails.
    server.respond({200, "{\"data\":\"\xff\xfe\"}", std::string("application/json; charset=utf-8")});
    EXPECT_THROW(runTask(sync.send(session)), ResponseDecodeError);
    EXPECT_EQ(server.requestCount(), 1u);
    // Neither row shows an attempt: the failure came before any result was recorded, and the
    // second draft was never tried.
    EXPECT_EQ(rows("c1"), (std::vector<SqlRow>{{first.id, "unsynced", "0", std::nullopt, std::nullopt},
                                               {second.id, "unsynced", "0", std::nullopt, std::nullopt}}));
}

// The draft vanishes (another run removed it) while its request is out: recording the failure fails
// and the run stops there.
TEST_F(SyncFixture, DraftRemovedDuringItsRequestStopsTheRun)
{
    const ShopDraft first = rental("c1", "cu1");
    const ShopDraft second = rental("c1", "cu2");
    const std::string file = t.file();
    // The first draft's row is deleted before the 500 is answered, so recording that failure finds
    // no row.
    server.setHandler([file, id = first.id](const RecordedRequest&) {
        // Another connection to the same file, as a second run would remove it.
        execOnFile(file, "DELETE FROM local_drafts WHERE id = '" + id + "'");
        return ScriptedResponse{500, R"({"message":"Try later."})"};
    });
    // The run throws instead of moving on to the second draft.
    EXPECT_THROW(runTask(sync.send(session)), std::runtime_error);
    EXPECT_EQ(server.requestCount(), 1u);
    // Only the second draft is left, never attempted.
    EXPECT_EQ(rows("c1"), (std::vector<SqlRow>{{second.id, "unsynced", "0", std::nullopt, std::nullopt}}));
}

// Two sends started together (as from two pages, or a press while a run goes): the second starts no
// run of its own, it waits for the one that goes and gives its outcome; every draft is posted once.
// Once the run is over, the next send is a run of its own.
TEST_F(SyncFixture, ASendWhileARunGoesJoinsItAndNoDraftIsPostedTwice)
{
    for (const char* customer : {"cu1", "cu2", "cu3"})
        rental("c1", customer);
    server.respond({500, R"({"message":"Try later."})"});
    std::vector<std::pair<int, int>> joinedProgress;
    const auto both = [&]() -> QCoro::Task<std::pair<DraftRun, DraftRun>> {
        QCoro::Task<DraftRun> first = sync.send(session); // starts at once
        EXPECT_TRUE(sync.isRunning());
        // Sent while the first run is still going, so this call joins it; its callback still
        // receives that run's progress.
        QCoro::Task<DraftRun> second =
            sync.send(session, [&](int tried, int total) { joinedProgress.emplace_back(tried, total); });
        const DraftRun a = co_await first;
        const DraftRun b = co_await second;
        co_return std::make_pair(a, b);
    };
    const auto [first, second] = runTask(both());
    // None accepted, none refused, all three left unsynced, each with the service's "Try later."
    // message.
    const DraftRun expected{0, 0, 3, {"Try later.", "Try later.", "Try later."}};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    EXPECT_FALSE(sync.isRunning());
    EXPECT_EQ(joinedProgress.back(), std::make_pair(3, 3)); // a joined caller is told the run's progress
    std::map<std::string, int> posts;
    for (const RecordedRequest& r : server.requests())
        ++posts[r.header("Idempotency-Key")];
    // Three distinct keys, each posted exactly once: no draft was posted by both callers.
    EXPECT_EQ(posts.size(), 3u);
    for (const auto& [key, count] : posts)
        EXPECT_EQ(count, 1) << key;

    // The run is over: the next send tries the waiting drafts again.
    runTask(sync.send(session));
    // Three more posts, since every draft is still unsynced after the 500s.
    EXPECT_EQ(server.requestCount(), 6u);
}

// A run that ends in a failure ends for every caller waiting on it, and leaves the way open for the
// next run.
TEST_F(SyncFixture, ARunThatFailsFailsForItsJoinedCallerAndFreesTheNextRun)
{
    const ShopDraft first = rental("c1", "cu1");
    const std::string file = t.file();
    server.setHandler([file, id = first.id](const RecordedRequest&) {
        execOnFile(file, "DELETE FROM local_drafts WHERE id = '" + id + "'");
        return ScriptedResponse{500, R"({"message":"Try later."})"};
    });
    const auto both = [&]() -> QCoro::Task<int> {
        QCoro::Task<DraftRun> running = sync.send(session);
        // Joins the run just started rather than starting its own.
        QCoro::Task<DraftRun> joined = sync.send(session);
        int failed = 0;
        try {
            co_await running;
        } catch (const std::runtime_error&) {
            ++failed;
        }
        try {
            co_await joined;
        } catch (const std::runtime_error&) {
            ++failed;
        }
        co_return failed;
    };
    // Both the running and the joined caller see the run's runtime_error.
    EXPECT_EQ(runTask(both()), 2);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_FALSE(sync.isRunning());
    // A fresh draft and a 201 answer show the next run starts and finishes normally.
    rental("c1", "cu2");
    server.respond({201, "{}"});
    EXPECT_EQ(runTask(sync.send(session)), (DraftRun{1, 0, 0, {}}));
}

TEST_F(SyncFixture, UnreachableShopRecordsAnAttemptOnEveryDraft)
{
    RefusingPort refusing;
    // Nothing accepts connections on this port, so every post fails without an answer.
    auto offline = std::make_shared<HttpShopApi>(refusing.baseUrl(), 5s);
    DraftSync offlineSync(offline, store);
    rental("c1", "cu1");
    rental("c1", "cu2");
    runTask(offlineSync.send(session));
    for (const SqlRow& row : rows("c1")) {
        EXPECT_EQ(row.at(1), "unsynced");
        // One attempt is recorded on each draft though no request reached a service.
        EXPECT_EQ(row.at(2), "1");
        EXPECT_EQ(row.at(3), "The shop could not be reached.");
    }
}

} // namespace

namespace {

// ---- Answers that are not a success, and drafts that cannot be read ----------------------------

TEST_F(SyncFixture, OnlyA2xxAnswerRemovesTheDraft)
{
    const std::string unexpected = "The shop returned an unexpected response.";
    const std::string unreachable = "The shop could not be reached.";
    // A reply with the given status line, a Location header and an empty body, after which the
    // connection closes.
    const auto answer = [](const std::string& statusLine) {
        return std::vector<RawStep>{
            RawStep::send("HTTP/1.1 " + statusLine
                          + "\r\nLocation: http://127.0.0.1:9/api/v1/sync/drafts\r\nContent-Length: 0\r\n\r\n"),
            RawStep::close()};
    };
    const struct {
        const char* name;
        std::vector<RawStep> script;
        std::string lastError;
    } cases[] = {
        {"307", answer("307 Temporary Redirect"), unexpected},
        {"308", answer("308 Permanent Redirect"), unexpected},
        {"302", answer("302 Found"), unexpected},
        {"304", answer("304 Not Modified"), unexpected},
        {"an interim answer, then nothing",
         {RawStep::send("HTTP/1.1 102 Processing\r\n\r\n"), RawStep::close()},
         unreachable},
        {"closed after reading the request", {RawStep::close()}, unreachable},
        {"reset after reading the request", {RawStep::reset()}, unreachable},
    };
    for (const auto& c : cases) {
        // A fresh raw server and sender per case, so connection and request counts start at zero.
        RawSocketServer raw(c.script);
        DraftSync rawSync{std::make_shared<HttpShopApi>(raw.baseUrl(), 500ms), store};
        const ShopDraft d = rental("c1", "cu1");
        runTask(rawSync.send(session));
        // The fixture clock in seconds, just moved by the rental saved above.
        const std::string attempted = std::to_string(duration_cast<seconds>(now->time_since_epoch()).count());
        EXPECT_EQ(rows("c1"), (std::vector<SqlRow>{{d.id, "unsynced", "1", c.lastError, attempted}})) << c.name;
        // Sent once: a service that applied it before the connection broke is not sent a second copy.
        EXPECT_EQ(raw.connectionCount(), 1u) << c.name;
        EXPECT_EQ(raw.requests().size(), 1u) << c.name;
        // Removed so the next case starts with an empty table for c1.
        runTask(store->removeDraft(d.id));
    }
}

TEST_F(SyncFixture, ADamagedDraftIsNeverSent)
{
    const ShopDraft good = rental("c1", "cu1");
    const ShopDraft bad = rental("c1", "cu2");
    LocalDraftsCompanion change;
    // One hundred thousand opening brackets, written straight into the stored payload, not through
    // saveDraft.
    change.payload = std::string(100000, '[');
    runTask(t.db->run<int>([id = bad.id, change](DatabaseSession& s) { return s.localDrafts.update(id, change); }));

    // A success for the good draft; the damaged one is never posted and ends as a conflict.
    server.respond({201, R"({"data":{}})"});
    runTask(sync.send(session));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.lastRequest().header("Idempotency-Key"), good.id);
    const auto left = runTask(store->drafts("c1"));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, bad.id);
    EXPECT_EQ(left[0].status, "conflict");
}

} // namespace
