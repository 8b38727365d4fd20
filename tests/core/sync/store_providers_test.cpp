// The database, cache, object, draft and sending providers in a real container, over a real SQLite
// file in a temporary folder and a real loopback service.

#include "core/api/api_exception.h"
#include "core/session/gate_controller.h"
#include "core/state/manual_scheduler.h"
#include "core/sync/store_providers.h"
#include "support/compressed_text.h"
#include "support/loopback_server.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelbrook {
namespace {

using test::LoopbackServer;
using test::RecordedRequest;
using test::runTask;
using test::ScriptedResponse;

ShopSession session(const std::string& companyId)
{
    return ShopSession{"tok-" + companyId, "Asha", companyId, "Shop " + companyId};
}

// The service answers every list request with these objects (and a few non-objects it drops).
ScriptedResponse listOf(const Json& objects) { return {200, Json{{"data", objects}}.dump()}; }

ScriptedResponse serviceDown() { return {503, R"({"message":"Down for maintenance."})"}; }

// The failure an AsyncValue holds, as an ApiException (fails the test when it is anything else).
template <class T>
std::optional<ApiException> apiError(const AsyncValue<T>& value)
{
    if (!value.hasError()) {
        ADD_FAILURE() << "no error held";
        return std::nullopt;
    }
    try {
        std::rethrow_exception(value.error());
    } catch (const ApiException& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not an ApiException: " << e.what();
    }
    return std::nullopt;
}

std::vector<std::string> ids(const ShopList& list)
{
    std::vector<std::string> out;
    for (const auto& record : list.records)
        out.emplace_back(record.id());
    return out;
}

struct StoreProvidersTest : ::testing::Test {
    QTemporaryDir folder;
    LoopbackServer server;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::unique_ptr<ProviderContainer> container = makeContainer();

    std::unique_ptr<ProviderContainer> makeContainer(bool documentsFound = true)
    {
        DatabaseFolders folders;
        const std::string path = folder.path().toStdString();
        folders.documents = [path, documentsFound]() -> std::optional<std::string> {
            if (!documentsFound)
                return std::nullopt;
            return path;
        };
        folders.temporary = []() -> std::optional<std::string> { return std::nullopt; };
        return std::make_unique<ProviderContainer>(
            std::vector<Override>{serviceBaseUrlProvider.overrideWithValue(server.baseUrl()),
                                  serviceHeadTimeoutProvider.overrideWithValue(std::chrono::seconds(5)),
                                  databaseFoldersProvider.overrideWithValue(folders)},
            scheduler);
    }

    void signIn(const std::string& companyId)
    {
        container->notifier(gateProvider).setState(ShopSignedIn{session(companyId)});
    }
    void signOut() { container->notifier(gateProvider).setState(shopSignedOut); }

    bool databaseFileExists() const { return QFile::exists(QDir(folder.path()).filePath("kelbrook_rental.sqlite")); }

    // Waits (bounded) until the provider's load has settled, running the automatic re-runs of a
    // failing load at once, so that a failure that stands is seen as the error.
    template <class P>
    auto settle(const P& provider)
    {
        // Bounded: every re-run of every failing provider of the container goes through here.
        for (int step = 0; step < 8 * (maxAutomaticRetries + 1); ++step) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return !container->read(provider).isLoading() || scheduler->pendingCount() > 0; }, 5000));
            if (!container->read(provider).isLoading())
                break;
            scheduler->runNext();
        }
        return container->read(provider);
    }

    // Loads a list member afresh (it is watched while this runs) and gives its settled value.
    AsyncValue<ShopList> loadList(const std::string& path)
    {
        auto watching = container->listen(listProvider(path), [] {});
        return settle(listProvider(path));
    }

    std::shared_ptr<ShopStore> store() { return container->read(shopStoreProvider); }
};

TEST_F(StoreProvidersTest, ListsComeFromTheServiceAndOnlyTheThreeCachedPathsFallBack)
{
    ASSERT_TRUE(folder.isValid());
    signIn("c1");
    const Json objects = Json::array({Json{{"id", 1}, {"name", "Asha Traders"}}, Json{{"name", "No id"}}, 5});

    struct Case {
        std::string path;
        bool cached;
    };
    const std::vector<Case> cases = {
        {"/customers", true}, {"/equipment", true},         {"/rentals", true},   {"/payments", false},
        {"/reports", false},  {"/equipment?q=DR-1", false}, {"/rentals/", false}, {"/Rentals", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        server.respond(listOf(objects));
        server.clearRequests();
        auto loaded = loadList(c.path);
        ASSERT_TRUE(loaded.hasValue());
        EXPECT_FALSE(loaded.value().fromCache);
        EXPECT_EQ(ids(loaded.value()), (std::vector<std::string>{"1", ""}));
        EXPECT_EQ(loaded.value().records[0].title(), "Asha Traders");
        ASSERT_EQ(server.requestCount(), 1u);
        EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer tok-c1");
        EXPECT_EQ(server.lastRequest().header("X-Company-Id"), "c1");

        // Saved as the shop's copy for the three paths only.
        auto copy = runTask(store()->readList("c1", c.path));
        EXPECT_EQ(copy.has_value(), c.cached);

        // The service fails: the copy, marked as such, or the service's own error.
        server.respond(serviceDown());
        auto failed = loadList(c.path);
        if (c.cached) {
            ASSERT_TRUE(failed.hasValue());
            EXPECT_TRUE(failed.value().fromCache);
            EXPECT_EQ(ids(failed.value()), (std::vector<std::string>{"1", ""}));
            EXPECT_EQ(failed.value().records[1].title(), "No id");
        } else {
            auto error = apiError(failed);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->status(), 503);
            EXPECT_EQ(error->message(), "Down for maintenance.");
        }
    }
}

TEST_F(StoreProvidersTest, WithoutACopyTheServiceErrorStandsAndAnEmptyListIsACopyToo)
{
    ASSERT_TRUE(folder.isValid());
    signIn("c1");
    server.respond(serviceDown());
    auto error = apiError(loadList("/rentals"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 503);
    EXPECT_EQ(server.requestCount(), 1u + maxAutomaticRetries) << "re-run by the retry rule";

    // A copy with records is replaced by an empty list; the fallback then yields no records.
    server.respond(listOf(Json::array({Json{{"id", "r1"}}})));
    EXPECT_EQ(loadList("/rentals").value().records.size(), 1u);
    server.respond(listOf(Json::array()));
    EXPECT_TRUE(loadList("/rentals").value().records.empty());
    server.respond(serviceDown());
    auto fallback = loadList("/rentals");
    ASSERT_TRUE(fallback.hasValue());
    EXPECT_TRUE(fallback.value().fromCache);
    EXPECT_TRUE(fallback.value().records.empty());
}

// A list answer long enough to be read away from the window's thread: count rentals, each with a
// note that makes it long; `ending` closes the text (a good one, or one the reader refuses).
std::string longListText(int count, const std::string& ending = "]}")
{
    std::string text = R"({"data":[)";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ",";
        text += Json{{"id", "r" + std::to_string(i)}, {"note", std::string(200, 'n')}}.dump();
    }
    return text + ending;
}

TEST_F(StoreProvidersTest, ALongListShowsItsFirstRowsOnlyWhileItIsRead)
{
    ASSERT_TRUE(folder.isValid());
    signIn("c1");
    // The first rows of "/rentals" each time they change: their ids, or nothing.
    std::vector<std::vector<std::string>> seen;
    auto watchingRows = container->listen(listFirstRowsProvider, [&] {
        const std::shared_ptr<const ShopList> rows = container->read(listFirstRowsProvider).of("/rentals");
        seen.push_back(rows ? ids(*rows) : std::vector<std::string>{});
    });
    std::vector<std::string> firstIds;
    for (int i = 0; i < static_cast<int>(firstObjectsCount); ++i)
        firstIds.push_back("r" + std::to_string(i));

    struct Case {
        const char* name;
        std::string answer;
        bool rowsShown;
        std::size_t records; // 0: the list is refused
    };
    const Case cases[] = {
        // Refused after its first rows were read: today's error, and no copy saved.
        {"refused at its end", longListText(400, "]}x"), true, 0},
        {"refused in a later object", longListText(400, R"(,{"id":"r400",}]})"), true, 0},
        {"long", longListText(400), true, 400},
        {"short", longListText(10), false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        server.respond({200, c.answer});
        auto loaded = loadList("/rentals");
        if (c.records == 0) {
            auto error = apiError(loaded);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->status(), 500);
            EXPECT_EQ(error->message(), ApiException::unexpectedText);
            EXPECT_FALSE(runTask(store()->readList("c1", "/rentals")).has_value());
        } else {
            ASSERT_TRUE(loaded.hasValue());
            EXPECT_EQ(loaded.value().records.size(), c.records);
            EXPECT_TRUE(runTask(store()->readList("c1", "/rentals")).has_value());
        }
        // Shown while read (once per load, the retries of a refused list included), gone at the end.
        EXPECT_EQ(container->read(listFirstRowsProvider).of("/rentals"), nullptr);
        if (!c.rowsShown) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_GE(seen.size(), 2u);
        for (std::size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], i % 2 == 0 ? firstIds : std::vector<std::string>{}) << i;
    }
}

// A compressed list is read, made into records and its copy saved in the job that inflated it; the
// list is shown only once its copy is written, and a list refused, or a copy that cannot be
// written, ends the load as a plain answer's would.
TEST_F(StoreProvidersTest, ACompressedListIsShownOnlyOnceItsCopyIsWritten)
{
    ASSERT_TRUE(folder.isValid());
    // With a charset named, the loopback server does not compress the body a second time.
    const auto gzipped = [](const std::string& text) {
        return ScriptedResponse{200,
                                test::compressedText(text),
                                std::string("application/json; charset=utf-8"),
                                {{"Content-Encoding", "gzip"}}};
    };
    signIn("c1");
    server.respond(gzipped(longListText(400)));
    auto loaded = loadList("/rentals");
    ASSERT_TRUE(loaded.hasValue());
    EXPECT_EQ(loaded.value().records.size(), 400u);
    EXPECT_FALSE(loaded.value().fromCache);
    EXPECT_EQ(loaded.value().records[399].id(), "r399");
    // Complete when the list was yielded: the copy read at once holds every object.
    const std::optional<JsonObjectList> copy = runTask(store()->readList("c1", "/rentals"));
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->size(), 400u);
    EXPECT_EQ(copy->text(399), loaded.value().records[399].raw().text());

    // Refused: the service's answer stands for nothing, and the earlier copy is shown.
    server.respond(gzipped(longListText(400, R"(,{"id":"r400",}]})")));
    auto refused = loadList("/rentals");
    ASSERT_TRUE(refused.hasValue());
    EXPECT_TRUE(refused.value().fromCache);
    EXPECT_EQ(refused.value().records.size(), 400u);

    // The copy cannot be written: the database's error, and the list is not shown.
    container = makeContainer(/*documentsFound=*/false);
    signIn("c1");
    server.respond(gzipped(longListText(400)));
    auto unsaved = loadList("/customers");
    ASSERT_TRUE(unsaved.hasError());
    try {
        std::rethrow_exception(unsaved.error());
    } catch (const ApiException& e) {
        ADD_FAILURE() << "an ApiException: " << e.message();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("could not be opened"), std::string::npos) << e.what();
    }
}

TEST_F(StoreProvidersTest, EachShopSeesOnlyItsOwnCopyAndTheListFollowsTheSession)
{
    ASSERT_TRUE(folder.isValid());
    server.setHandler([](const RecordedRequest& r) {
        const std::string company = r.header("X-Company-Id");
        return listOf(Json::array({Json{{"id", "rental-of-" + company}}}));
    });
    signIn("c1");
    auto watching = container->listen(listProvider("/rentals"), [] {});
    auto first = settle(listProvider("/rentals"));
    ASSERT_TRUE(first.hasValue());
    EXPECT_EQ(ids(first.value()), (std::vector<std::string>{"rental-of-c1"}));

    // Another shop: the watched member reloads with that shop's session.
    signIn("c2");
    EXPECT_TRUE(container->read(listProvider("/rentals")).isReloading());
    auto second = settle(listProvider("/rentals"));
    ASSERT_TRUE(second.hasValue());
    EXPECT_EQ(ids(second.value()), (std::vector<std::string>{"rental-of-c2"}));
    EXPECT_EQ(server.lastRequest().header("X-Company-Id"), "c2");

    // Offline: each shop falls back to its own copy; a shop that never loaded gets the error.
    server.respond(serviceDown());
    container->invalidate(listProvider("/rentals"));
    auto c2Copy = settle(listProvider("/rentals"));
    ASSERT_TRUE(c2Copy.hasValue());
    EXPECT_TRUE(c2Copy.value().fromCache);
    EXPECT_EQ(ids(c2Copy.value()), (std::vector<std::string>{"rental-of-c2"}));
    signIn("c1");
    auto c1Copy = settle(listProvider("/rentals"));
    ASSERT_TRUE(c1Copy.hasValue());
    EXPECT_EQ(ids(c1Copy.value()), (std::vector<std::string>{"rental-of-c1"}));
    signIn("c3");
    auto none = apiError(settle(listProvider("/rentals")));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status(), 503);
}

TEST_F(StoreProvidersTest, SignedOutEveryProviderRefusesWithoutTouchingServiceOrDatabase)
{
    ASSERT_TRUE(folder.isValid());
    auto list = container->listen(listProvider("/rentals"), [] {});
    auto object = container->listen(objectProvider("/dashboard"), [] {});
    auto drafts = container->listen(draftsProvider, [] {});
    for (const auto& error :
         {apiError(settle(listProvider("/rentals"))), apiError(settle(objectProvider("/dashboard")))}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->status(), 401);
        EXPECT_EQ(error->message(), "Sign in first.");
    }
    auto noDrafts = settle(draftsProvider);
    ASSERT_TRUE(noDrafts.hasValue());
    EXPECT_TRUE(noDrafts.value().empty());
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(databaseFileExists()) << "the cache is not read while signed out";
}

TEST_F(StoreProvidersTest, ObjectsComeFromTheServiceAndAreNeverCached)
{
    ASSERT_TRUE(folder.isValid());
    signIn("c1");
    server.respond({200, R"({"data":{"open_rentals":4,"name":"Today"}})"});
    auto watching = container->listen(objectProvider("/dashboard"), [] {});
    auto loaded = settle(objectProvider("/dashboard"));
    ASSERT_TRUE(loaded.hasValue());
    EXPECT_EQ(loaded.value().value(), (Json{{"open_rentals", 4}, {"name", "Today"}}));
    EXPECT_EQ(server.lastRequest().path, "/api/v1/dashboard");
    EXPECT_EQ(server.lastRequest().header("X-Company-Id"), "c1");

    server.respond(serviceDown());
    container->invalidate(objectProvider("/dashboard"));
    auto error = apiError(settle(objectProvider("/dashboard")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 503);
    EXPECT_FALSE(databaseFileExists()) << "objects never go near the database";
}

TEST_F(StoreProvidersTest, DatabaseFailuresPassThroughInPlaceOfTheListOrTheServiceError)
{
    ASSERT_TRUE(folder.isValid());
    container = makeContainer(/*documentsFound=*/false);
    signIn("c1");
    const auto databaseError = [&](const std::string& path) -> std::string {
        auto value = loadList(path);
        if (!value.hasError())
            return "no error";
        try {
            std::rethrow_exception(value.error());
        } catch (const ApiException& e) {
            return "ApiException: " + e.message();
        } catch (const std::exception& e) {
            return e.what();
        }
    };
    const std::string unavailable =
        "The local store \"kelbrook_rental.sqlite\" in the documents folder could not be opened: the folder could not "
        "be found.";
    // The service answers, but the copy cannot be saved: the list is not shown, and the load is not
    // run again automatically (another try would fail the same way).
    server.respond(listOf(Json::array({Json{{"id", 1}}})));
    EXPECT_EQ(databaseError("/customers"), unavailable);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(scheduler->pendingCount(), 0u);
    // A path that is never saved loads without the database.
    auto payments = loadList("/payments");
    ASSERT_TRUE(payments.hasValue());
    EXPECT_EQ(payments.value().records.size(), 1u);
    // The service fails and the copy cannot be looked up: the database's error.
    server.respond(serviceDown());
    EXPECT_EQ(databaseError("/customers"), unavailable);
}

TEST_F(StoreProvidersTest, DraftsProviderListsTheCurrentShopsDraftsAndFollowsTheSession)
{
    ASSERT_TRUE(folder.isValid());
    const Json payment = {{"rental_id", "r1"}, {"purpose", "DEPOSIT"}, {"method", "UPI"}};
    const auto a = runTask(store()->saveDraft("c1", "payment", payment, "Deposit for r1"));
    const auto b = runTask(store()->saveDraft("c1", "return", {{"rental_id", "r2"}, {"condition", "GOOD"}}, ""));
    const auto other = runTask(store()->saveDraft("c2", "payment", payment, "Elsewhere"));

    signIn("c1");
    auto watching = container->listen(draftsProvider, [] {});
    auto drafts = settle(draftsProvider);
    ASSERT_TRUE(drafts.hasValue());
    ASSERT_EQ(drafts.value().size(), 2u);
    for (const auto& draft : drafts.value()) {
        EXPECT_EQ(draft.companyId, "c1");
        EXPECT_TRUE(draft == a || draft == b) << draft.id;
    }

    // A new draft shows after an invalidation; another shop sees only its own.
    runTask(store()->saveDraft("c1", "return", {{"rental_id", "r3"}, {"condition", "FAIR"}}, "r3 back"));
    container->invalidate(draftsProvider);
    EXPECT_EQ(settle(draftsProvider).value().size(), 3u);
    signIn("c2");
    auto c2 = settle(draftsProvider);
    ASSERT_TRUE(c2.hasValue());
    EXPECT_EQ(c2.value(), (std::vector<ShopDraft>{other}));
    signOut();
    EXPECT_TRUE(settle(draftsProvider).value().empty());

    // Discarded when nothing watches it.
    watching.cancel();
    EXPECT_FALSE(container->exists(draftsProvider));
}

TEST_F(StoreProvidersTest, SenderUsesTheContainersServiceAndStore)
{
    ASSERT_TRUE(folder.isValid());
    const auto draft = runTask(store()->saveDraft("c1", "return", {{"rental_id", "r9"}, {"condition", "WORN"}}, "r9"));
    server.respond({201, R"({"data":{"accepted":true}})"});
    auto sender = container->read(draftSyncProvider);
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender, container->read(draftSyncProvider));
    runTask(sender->send(session("c1")));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.lastRequest().path, "/api/v1/sync/drafts");
    EXPECT_EQ(server.lastRequest().header("Idempotency-Key"), draft.id);
    EXPECT_TRUE(runTask(store()->pending("c1")).empty());
}

TEST_F(StoreProvidersTest, TheDatabaseLastsAsLongAsTheContainerAndItsCopiesOutliveIt)
{
    ASSERT_TRUE(folder.isValid());
    std::weak_ptr<AppDatabase> database = container->read(databaseProvider);
    EXPECT_EQ(database.lock(), store()->database()) << "one database for the container";
    EXPECT_FALSE(databaseFileExists()) << "nothing touches the disk before the first statement";

    signIn("c1");
    server.respond(listOf(Json::array({Json{{"id", "e1"}}})));
    EXPECT_TRUE(loadList("/equipment").hasValue());
    EXPECT_TRUE(databaseFileExists());

    container.reset();
    EXPECT_TRUE(database.expired()) << "closed when the container ends";

    // The next run, offline, finds the copy.
    container = makeContainer();
    signIn("c1");
    server.respond(serviceDown());
    auto copy = loadList("/equipment");
    ASSERT_TRUE(copy.hasValue());
    EXPECT_TRUE(copy.value().fromCache);
    EXPECT_EQ(ids(copy.value()), (std::vector<std::string>{"e1"}));
}

} // namespace
} // namespace kelbrook
