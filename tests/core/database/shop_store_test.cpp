/*
 * Tests ShopStore against a real database file in a temporary folder. It covers how draftPayload
 * accepts or refuses a draft's fields, the form of draft ids, how drafts are saved, listed and
 * marked after a sync attempt, how damaged stored text is read back, and how the three cached
 * lists are saved and read. StoreFixture gives each test a fresh TempDatabase and a TestClock
 * moved by hand, whose shared time point the store reads through its Clock, so a test sets the
 * clock before the call it wants timed. Every store call is a task that runTask drives to its
 * result; errors reach the caller, as the EXPECT_THROW checks rely on, and raw rows are checked
 * with t.rows on the database's own worker.
 */
#include "core/database/database_test_support.h"
#include "core/database/shop_store.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace kelbrook;
using namespace kelbrook::test;
using namespace std::chrono;

namespace {

// A read copy's objects as JSON values, to compare with what was saved.
std::optional<std::vector<Json>> objectsOf(const std::optional<JsonObjectList>& list)
{
    // An absent copy stays std::nullopt, apart from a present but empty list, which becomes an
    // empty vector; tests compare the two.
    if (!list)
        return std::nullopt;
    return list->objects();
}

// A clock the test moves by hand.
struct TestClock {
    // Held through a shared pointer so that the Clock given to the store and later set calls see
    // one time point; a copy of the fixture's clock still follows every set.
    std::shared_ptr<system_clock::time_point> now =
        std::make_shared<system_clock::time_point>(system_clock::time_point(1765793730s)); // 10:15:30 UTC
    ShopStore::Clock clock() const
    {
        // Captures the shared pointer by value, so the function stays usable on its own and reads
        // the current time point on each call rather than the one at capture.
        return [now = now] { return *now; };
    }
    // Takes a duration since the epoch, for example set(2000s + 999ms) for a time inside the same
    // second as set(2000s).
    void set(system_clock::duration sinceEpoch) { *now = system_clock::time_point(sinceEpoch); }
};

// Members initialise in declaration order, and store needs both t.db and clock.clock(); declaring
// store above t or clock would hand it an empty database pointer or an unset clock.
struct StoreFixture : ::testing::Test {
    TempDatabase t;
    TestClock clock;
    ShopStore store{t.db, clock.clock()};

    // Drives saveDraft to completion, so a DraftRejected or DatabaseError thrown by the store
    // comes out of this call directly.
    ShopDraft save(std::string company, std::string kind, Json fields, std::string title = "t")
    {
        return runTask(store.saveDraft(std::move(company), std::move(kind), std::move(fields), std::move(title)));
    }
    // A rental that passes every rule (all four required fields, end not before start), so tests
    // that are about ordering or status never trip draftPayload.
    ShopDraft rental(std::string company = "c1", std::string title = "t")
    {
        return save(
            std::move(company), "rental",
            {{"customer_id", "cu1"}, {"equipment_id", "eq1"}, {"starts_at", "2026-01-02"}, {"ends_at", "2026-01-05"}},
            std::move(title));
    }
    // Keeps the order of the drafts, so ordering tests can compare whole sequences.
    std::vector<std::string> ids(const std::vector<ShopDraft>& drafts)
    {
        std::vector<std::string> out;
        for (const auto& d : drafts)
            out.push_back(d.id);
        return out;
    }
};

// ---- draftPayload --------------------------------------------------------------------------------

struct PayloadCase {
    // Becomes the test's name once INSTANTIATE_TEST_SUITE_P replaces each character that is not a
    // letter or digit with an underscore.
    const char* name;
    std::string kind;
    const char* fields;   // JSON object text
    const char* expected; // the accepted payload's compact text, or nullptr when refused
    const char* message;  // the refusal message
};

// Shared refusal texts; each case's message is compared exactly with both message() and what().
const char* const priceOrStatus = "A draft cannot set a price or a status.";
const char* const missing = "The draft is missing a required field.";

// The table fixes the order of checks: the kind first (an unknown kind refuses even a price), then
// refused keys anywhere in the object, then required texts, then the kind's own rules. For example
// "price before a missing field" expects the price message although condition is also missing. A
// key ending in _paise is refused, but the bare key paise is accepted.
const PayloadCase payloadCases[] = {
    // Kinds.
    {"unknown kind before its fields", "sale", R"({"price":1})", nullptr, "That decision stays on the server."},
    {"kind compared exactly", "Rental", R"({})", nullptr, "That decision stays on the server."},
    {"empty kind", "", R"({})", nullptr, "That decision stays on the server."},
    // Refused keys, whatever their value.
    {"amount_paise null", "payment", R"({"rental_id":"r1","purpose":"RENTAL","method":"UPI","amount_paise":null})",
     nullptr, priceOrStatus},
    {"any _paise ending", "rental", R"({"late_fee_paise":5})", nullptr, priceOrStatus},
    {"the key _paise", "rental", R"({"_paise":"x"})", nullptr, priceOrStatus},
    {"status", "return", R"({"rental_id":"r1","condition":"GOOD","status":"RETURNED"})", nullptr, priceOrStatus},
    {"company_id", "payment", R"({"company_id":"c2"})", nullptr, priceOrStatus},
    {"branch_id", "rental", R"({"branch_id":"b"})", nullptr, priceOrStatus},
    {"deposit", "rental", R"({"deposit":"0"})", nullptr, priceOrStatus},
    {"price before a missing field", "return", R"({"rental_id":"r1","price":10})", nullptr, priceOrStatus},
    {"refused key after an accepted one", "rental", R"({"note":"x","total":1})", nullptr, priceOrStatus},
    {"paise and rupees are not refused", "payment",
     R"({"paise":1,"fee_rupees":2,"rental_id":"r1","purpose":"RENTAL","method":"UPI"})",
     R"({"paise":1,"fee_rupees":2,"rental_id":"r1","purpose":"RENTAL","method":"UPI"})", nullptr},
    // Required texts.
    {"number is not a text", "return", R"({"rental_id":12,"condition":"GOOD"})", nullptr, missing},
    {"blank text", "return", R"({"rental_id":" \t ","condition":"GOOD"})", nullptr, missing},
    {"null counts as absent", "return", R"({"rental_id":null,"condition":"GOOD"})", nullptr, missing},
    {"rental without an end", "rental", R"({"customer_id":"c","equipment_id":"e","starts_at":"2026-01-01"})", nullptr,
     missing},
    {"missing field before the date rule", "rental",
     R"({"equipment_id":"e","starts_at":"2026-01-05","ends_at":"2026-01-01"})", nullptr, missing},
    {"payment without a method", "payment", R"({"rental_id":"r","purpose":"RENTAL"})", nullptr, missing},
    {"object is not a text", "payment", R"({"rental_id":{"id":"r"},"purpose":"RENTAL","method":"UPI"})", nullptr,
     missing},
    // Kind rules.
    {"end before start", "rental",
     R"({"customer_id":"c","equipment_id":"e","starts_at":"2026-01-05","ends_at":"2026-01-04"})", nullptr,
     "The end is before the start."},
    {"same day", "rental", R"({"customer_id":"c","equipment_id":"e","starts_at":"2026-01-05","ends_at":"2026-01-05"})",
     R"({"customer_id":"c","equipment_id":"e","starts_at":"2026-01-05","ends_at":"2026-01-05"})", nullptr},
    {"dates compared after trimming", "rental",
     R"({"customer_id":"c","equipment_id":"e","starts_at":" 2026-01-05","ends_at":"2026-01-05 "})",
     R"({"customer_id":"c","equipment_id":"e","starts_at":"2026-01-05","ends_at":"2026-01-05"})", nullptr},
    {"condition in lower case", "return", R"({"rental_id":"r","condition":"good"})", nullptr,
     "Record the machine's condition."},
    {"condition trimmed", "return", R"({"rental_id":" r1 ","condition":"  GOOD "})",
     R"({"rental_id":"r1","condition":"GOOD"})", nullptr},
    {"unknown purpose", "payment", R"({"rental_id":"r","purpose":"TIP","method":"UPI"})", nullptr,
     "Choose what the payment is for."},
    {"any method", "payment", R"({"rental_id":"r","purpose":"LATE_FEE","method":"CHEQUE"})",
     R"({"rental_id":"r","purpose":"LATE_FEE","method":"CHEQUE"})", nullptr},
    // What is kept.
    {"nulls dropped, order kept, others stored as given", "return",
     R"({"note":null,"extra":[1,{"b":2,"a":1}],"condition":"\u00a0DAMAGED\u3000","rental_id":"r9"})",
     R"({"extra":[1,{"b":2,"a":1}],"condition":"DAMAGED","rental_id":"r9"})", nullptr},
    {"fields that are not an object", "return", R"([["rental_id","r"]])", nullptr, missing},
};

// Parameterised over payloadCases; each case runs as its own test.
class DraftPayload : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(DraftPayload, AcceptsOrRefusesWithTheFirstFault)
{
    const PayloadCase& c = GetParam();
    const Json fields = Json::parse(c.fields);
    // A copy taken before the call, compared at the end to prove draftPayload works on its own
    // copy.
    const Json before = fields;
    // A non-null expected text means the payload must be accepted; comparing the compact dump also
    // checks that the key order is kept.
    if (c.expected) {
        EXPECT_EQ(ShopStore::draftPayload(c.kind, fields).dump(), c.expected);
    } else {
        // A try block rather than EXPECT_THROW so the refusal's message can be compared; FAIL
        // returns at once if the call is accepted.
        try {
            ShopStore::draftPayload(c.kind, fields);
            FAIL() << "accepted";
        } catch (const DraftRejected& e) {
            EXPECT_EQ(e.message(), c.message);
            // what() must carry the same text as message(), so code catching it as std::exception
            // sees the same words.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_EQ(fields, before); // the caller's object is never changed
}

// gtest allows only letters, digits and underscores in parameter names, and the names must stay
// unique after the replacement, so "kind compared exactly" becomes kind_compared_exactly.
INSTANTIATE_TEST_SUITE_P(Cases, DraftPayload, ::testing::ValuesIn(payloadCases), [](const auto& info) {
    std::string name = info.param.name;
    // The cast to unsigned char keeps isalnum defined for bytes above 127, such as those of the
    // non-ASCII characters a name could hold.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

// ---- Draft identifiers ---------------------------------------------------------------------------

TEST(DraftId, IsAVersion7UuidOfTheCurrentMillisecond)
{
    // The millisecond part 123 is not zero, so the stamp check below proves the id keeps
    // milliseconds and not just seconds.
    const auto now = system_clock::time_point(1765793730123ms);
    // Lower-case hex in 8-4-4-4-12 groups, version nibble 7, and a variant digit of 8, 9, a or b.
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string id = newDraftId(now);
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        // The first 48 bits are the Unix time in milliseconds.
        const std::string stamp = id.substr(0, 8) + id.substr(9, 4);
        EXPECT_EQ(std::stoull(stamp, nullptr, 16), 1765793730123ULL);
        seen.insert(id);
    }
    // All 2000 ids share one millisecond, so only their random bits keep them apart.
    EXPECT_EQ(seen.size(), 2000u); // 74 random bits each
    // A time before the epoch is expected to give an all-zero stamp rather than a wrapped-around
    // value.
    EXPECT_EQ(newDraftId(system_clock::time_point(-5s)).substr(0, 13), "00000000-0000");
}

// ---- Saving and listing drafts -------------------------------------------------------------------

TEST_F(StoreFixture, SaveDraftStoresTheAcceptedFieldsAsAnUnsyncedRow)
{
    // 900 ms into the second: createdAt below keeps whole seconds while the id's stamp keeps the
    // 900 ms.
    clock.set(1765793730900ms); // 10:15:30.9
    const ShopDraft draft =
        save("c1", "payment", {{"rental_id", " r1 "}, {"purpose", "DEPOSIT"}, {"method", "UPI"}, {"note", nullptr}},
             "  Deposit for the drill  ");
    EXPECT_EQ(draft.companyId, "c1");
    EXPECT_EQ(draft.kind, "payment");
    EXPECT_EQ(draft.title, "Deposit for the drill");
    EXPECT_EQ(draft.payload.dump(), R"({"rental_id":"r1","purpose":"DEPOSIT","method":"UPI"})");
    EXPECT_EQ(draft.status, "unsynced");
    EXPECT_EQ(draft.lastError, std::nullopt);
    EXPECT_EQ(draft.createdAt, UnixTime(1765793730s));
    EXPECT_EQ(std::stoull(draft.id.substr(0, 8) + draft.id.substr(9, 4), nullptr, 16), 1765793730900ULL);

    // The whole row in the table's column order, including operation "create", a zero count and
    // two null columns for a draft never tried.
    const std::vector<SqlRow> expected = {{draft.id, "c1", "payment", "Deposit for the drill",
                                           R"({"rental_id":"r1","purpose":"DEPOSIT","method":"UPI"})", "unsynced",
                                           "create", "0", std::nullopt, std::nullopt, "1765793730"}};
    EXPECT_EQ(t.rows("SELECT * FROM local_drafts"), expected);
    // Reading the draft back must give exactly what saveDraft returned, title trimmed and payload
    // cleaned.
    EXPECT_EQ(runTask(store.drafts("c1")), std::vector<ShopDraft>{draft});
}

TEST_F(StoreFixture, BlankTitleBecomesDraftAndRefusedDraftLeavesNoTrace)
{
    // Tabs and the no-break space are trimmed too; a title left empty becomes "Draft".
    EXPECT_EQ(rental("c1", " \t\u00a0").title, "Draft");
    // Condition "OK" is not an accepted condition and "refund" is not a kind; the count of one
    // shows that neither refusal wrote a row.
    EXPECT_THROW(save("c1", "return", {{"rental_id", "r"}, {"condition", "OK"}}), DraftRejected);
    EXPECT_THROW(save("c1", "refund", Json::object()), DraftRejected);
    EXPECT_EQ(t.rows("SELECT count(*) FROM local_drafts"), std::vector<SqlRow>{{"1"}});
}

TEST_F(StoreFixture, DraftsAreNewestFirstAndPendingOldestFirst)
{
    // The clock goes out of order (1000, 3000, 2000), so createdAt, not the order of saving,
    // decides the listing.
    clock.set(1000s);
    const auto a = rental();
    clock.set(3000s);
    const auto c = rental();
    clock.set(2000s);
    const auto b = rental();
    // b2 shares b's second; the tie follows save order, b2 before b when newest-first and after it
    // when oldest-first.
    clock.set(2000s + 999ms); // the same second as b
    const auto b2 = rental();
    EXPECT_EQ(b2.createdAt, b.createdAt);

    EXPECT_EQ(ids(runTask(store.drafts("c1"))), (std::vector<std::string>{c.id, b2.id, b.id, a.id}));
    EXPECT_EQ(ids(runTask(store.pending("c1"))), (std::vector<std::string>{a.id, b.id, b2.id, c.id}));
}

TEST_F(StoreFixture, ConflictDraftsAreListedButNeverPendingAndShopsStayApart)
{
    const auto mine = rental("c1");
    const auto conflicted = rental("c1");
    const auto theirs = rental("c2");
    // A conflict draft stays in drafts but leaves pending, and a draft in another company never
    // appears in c1's lists.
    runTask(store.noteResult(conflicted.id, "Rental not found.", "conflict"));

    EXPECT_EQ(ids(runTask(store.pending("c1"))), std::vector<std::string>{mine.id});
    const auto all = runTask(store.drafts("c1"));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(ids(runTask(store.drafts("c2"))), std::vector<std::string>{theirs.id});
    // A company with no drafts gives an empty list rather than an error.
    EXPECT_TRUE(runTask(store.drafts("c3")).empty());

    runTask(store.noteResult(mine.id, "Nope.", "conflict"));
    EXPECT_TRUE(runTask(store.pending("c1")).empty());
    EXPECT_EQ(runTask(store.drafts("c1")).size(), 2u);
}

TEST_F(StoreFixture, NoteResultRecordsEachFailedAttempt)
{
    const auto d = rental();
    clock.set(5000s + 700ms);
    // Two failed attempts: the retry count reaches 2, last_attempt keeps whole seconds (6000), and
    // the second call's nullopt clears the earlier error instead of keeping it.
    runTask(store.noteResult(d.id, "The shop could not be reached.", "unsynced"));
    clock.set(6000s);
    runTask(store.noteResult(d.id, std::nullopt, "unsynced"));
    const std::vector<SqlRow> expected = {{"unsynced", "2", std::nullopt, "6000", "create"}};
    EXPECT_EQ(t.rows("SELECT status, retry_count, last_error, last_attempt, operation FROM local_drafts"), expected);

    // Moving to conflict changes status and error only; payload and createdAt stay as saved.
    runTask(store.noteResult(d.id, "Rental closed.", "conflict"));
    const auto stored = runTask(store.drafts("c1")).at(0);
    EXPECT_EQ(stored.status, "conflict");
    EXPECT_EQ(stored.lastError, "Rental closed.");
    EXPECT_EQ(stored.payload, d.payload);
    EXPECT_EQ(stored.createdAt, d.createdAt);
}

TEST_F(StoreFixture, NoteResultForAMissingDraftFailsAndWritesNothing)
{
    const auto d = rental();
    // Removing an absent draft is silent, but noteResult on it throws and, as the count shows,
    // does not create a row.
    runTask(store.removeDraft(d.id));
    runTask(store.removeDraft(d.id)); // removing again is no error
    EXPECT_THROW(runTask(store.noteResult(d.id, "x", "conflict")), std::runtime_error);
    EXPECT_EQ(t.rows("SELECT count(*) FROM local_drafts"), std::vector<SqlRow>{{"0"}});
}

// Texts that are not JSON or that nest deeper than any answer of the service may; reading them must
// neither crash nor fail the shop's other rows.
std::string nested(char open, const std::string& inner, char close, std::size_t depth)
{
    // For example nested('[', "", ']', 3) gives "[[[]]]".
    return std::string(depth, open) + inner + std::string(depth, close);
}

std::string nestedObjects(std::size_t depth)
{
    // For example nestedObjects(2) gives {"a":{"a":1}}.
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += R"({"a":)";
    return text + "1" + std::string(depth, '}');
}

// Each text is written over one valid draft's payload or over a cached list, to check that reading
// fails for that row only.
const struct {
    const char* name;
    std::string text;
} damagedTexts[] = {
    {"cut short", R"({"customer_id":)"},
    {"not JSON", "drill"},
    {"arrays 200,000 deep", nested('[', "", ']', 200000)},
    {"objects 200,000 deep", nestedObjects(200000)},
    {"brackets that never close", std::string(200000, '[')},
};

TEST_F(StoreFixture, ADamagedDraftIsListedAsAConflictNeverSentAndKept)
{
    for (const auto& c : damagedTexts) {
        const auto first = rental("c1");
        const auto bad = rental("c1");
        const auto last = rental("c1");
        const auto other = rental("c2");
        // Only payload is set on the change; the raw row check below shows status still unsynced
        // afterwards.
        LocalDraftsCompanion change;
        change.payload = c.text;
        runTask(t.db->run<int>([id = bad.id, change](DatabaseSession& s) { return s.localDrafts.update(id, change); }));

        // The damaged row is reported as a conflict with damagedDraftText and an empty payload,
        // keeping its kind; the other three drafts read normally.
        const auto listed = runTask(store.drafts("c1"));
        ASSERT_EQ(listed.size(), 3u) << c.name;
        for (const ShopDraft& d : listed) {
            if (d.id != bad.id) {
                EXPECT_EQ(d.status, "unsynced") << c.name;
                continue;
            }
            EXPECT_EQ(d.status, "conflict") << c.name;
            EXPECT_EQ(d.lastError, std::optional<std::string>(ShopStore::damagedDraftText)) << c.name;
            EXPECT_EQ(d.payload, Json::object()) << c.name;
            EXPECT_EQ(d.kind, "rental") << c.name;
        }
        // Compared as sets, so only membership is checked; the damaged draft must not be offered
        // for sending.
        const auto pending = ids(runTask(store.pending("c1")));
        EXPECT_EQ(std::set<std::string>(pending.begin(), pending.end()), (std::set<std::string>{first.id, last.id}))
            << c.name;
        EXPECT_EQ(ids(runTask(store.drafts("c2"))), std::vector<std::string>{other.id}) << c.name;
        // The row stays as it was, for whoever looks into the file.
        EXPECT_EQ(t.rows("SELECT status, length(payload) FROM local_drafts WHERE id = '" + bad.id + "'"),
                  (std::vector<SqlRow>{{"unsynced", std::to_string(c.text.size())}}))
            << c.name;
        // Clears the table so the next damaged text starts again from three fresh c1 drafts;
        // otherwise the size check above would grow with each pass.
        runTask(t.db->run<void>([](DatabaseSession& s) { s.connection.execute("DELETE FROM local_drafts"); }));
    }

    // A payload that is JSON but not an object reads as an empty object, as before.
    const auto odd = rental("c1");
    LocalDraftsCompanion change;
    change.payload = "[1,2]";
    // JSON that parses but is not an object is not treated as damage: the draft keeps status
    // unsynced.
    runTask(t.db->run<int>([id = odd.id, change](DatabaseSession& s) { return s.localDrafts.update(id, change); }));
    const auto rest = runTask(store.drafts("c1"));
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].payload, Json::object());
    EXPECT_EQ(rest[0].status, "unsynced");
}

TEST_F(StoreFixture, ADamagedCopyFailsItsReadWithoutCrashing)
{
    for (const auto& c : damagedTexts) {
        // Inserted with replace, so each damaged text overwrites the one c1 /rentals row left by
        // the previous pass.
        runTask(t.db->run<void>([text = c.text](DatabaseSession& s) {
            s.cachedLists.insert(CachedListsCompanion::insert("c1", "/rentals", text, system_clock::now()),
                                 InsertMode::replace);
        }));
        // Each damaged text must surface as Json::parse_error from the read, not as a crash.
        EXPECT_THROW(objectsOf(runTask(store.readList("c1", "/rentals"))), Json::parse_error) << c.name;
    }
    // Deep but within the limit, and brackets inside texts, are read.
    const std::string deepText =
        R"([{"id":")" + std::string(5000, '[') + R"(","a":)" + nested('[', "", ']', 500) + "}]";
    // The 5000 brackets sit inside a string value and are not nesting; the 500 real levels must
    // still parse.
    runTask(t.db->run<void>([deepText](DatabaseSession& s) {
        s.cachedLists.insert(CachedListsCompanion::insert("c1", "/rentals", deepText, system_clock::now()),
                             InsertMode::replace);
    }));
    const auto read = objectsOf(runTask(store.readList("c1", "/rentals")));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ((*read)[0]["id"], std::string(5000, '['));
}

// ---- List cache ----------------------------------------------------------------------------------

TEST_F(StoreFixture, OnlyTheThreeListsAreCached)
{
    const std::vector<Json> items = {{{"id", 1}}};
    // Only exact paths are kept: a trailing slash, other case, a missing slash, a query or a
    // leading space each make saveList write nothing without throwing, and readList give none.
    for (const char* path : {"/payments", "/reports", "/rentals/", "/Rentals", "rentals", "/equipment?q=AB1",
                             " /customers", "/customer"}) {
        runTask(store.saveList("c1", path, JsonObjectList::fromObjects(items)));
        EXPECT_EQ(objectsOf(runTask(store.readList("c1", path))), std::nullopt) << path;
    }
    EXPECT_EQ(t.rows("SELECT count(*) FROM cached_lists"), std::vector<SqlRow>{{"0"}});
    // Each of the three exact paths round-trips its objects.
    for (const char* path : {"/customers", "/equipment", "/rentals"}) {
        runTask(store.saveList("c1", path, JsonObjectList::fromObjects(items)));
        EXPECT_EQ(objectsOf(runTask(store.readList("c1", path))), items) << path;
    }
}

TEST_F(StoreFixture, SavedListIsCompactOrderedJsonAndTheLastSaveWins)
{
    clock.set(1765793730900ms);
    // The stored text keeps key order, the non-ASCII character and a null inside an object, with
    // no spaces, and cached_at drops the 900 ms.
    const std::vector<Json> first = {Json::parse(R"({"z":1,"a":{"y":"₹","b":null},"id":"r1"})"),
                                     Json::parse(R"({"id":"r2"})")};
    runTask(store.saveList("c1", "/rentals", JsonObjectList::fromObjects(first)));
    EXPECT_EQ(t.rows("SELECT company_id, path, payload, cached_at FROM cached_lists"),
              (std::vector<SqlRow>{
                  {"c1", "/rentals", R"([{"z":1,"a":{"y":"₹","b":null},"id":"r1"},{"id":"r2"}])", "1765793730"}}));
    const auto read = objectsOf(runTask(store.readList("c1", "/rentals")));
    ASSERT_TRUE(read);
    EXPECT_EQ(Json(*read).dump(), R"([{"z":1,"a":{"y":"₹","b":null},"id":"r1"},{"id":"r2"}])");

    // Saving an empty list replaces the earlier copy with "[]", which reads as an empty list
    // rather than none.
    runTask(store.saveList("c1", "/rentals", {}));
    EXPECT_EQ(objectsOf(runTask(store.readList("c1", "/rentals"))), std::vector<Json>{}); // an empty copy, not none
    EXPECT_EQ(t.rows("SELECT payload FROM cached_lists"), std::vector<SqlRow>{{"[]"}});
}

TEST_F(StoreFixture, SavedTimeIsTheLastSaveOfThatShopAndPath)
{
    // The time is tracked per company and path: no save gives none, and saving again moves it to
    // the new clock time.
    EXPECT_EQ(runTask(store.listSavedAt("c1", "/rentals")), std::nullopt);
    clock.set(1765793730900ms);
    runTask(store.saveList("c1", "/rentals", {}));
    clock.set(1765800000s);
    runTask(store.saveList("c1", "/customers", {}));
    EXPECT_EQ(runTask(store.listSavedAt("c1", "/rentals")), UnixTime(1765793730s));
    EXPECT_EQ(runTask(store.listSavedAt("c1", "/customers")), UnixTime(1765800000s));
    EXPECT_EQ(runTask(store.listSavedAt("c2", "/rentals")), std::nullopt);
    runTask(store.saveList("c1", "/rentals", {}));
    EXPECT_EQ(runTask(store.listSavedAt("c1", "/rentals")), UnixTime(1765800000s));
}

TEST_F(StoreFixture, CopiesBelongToOneShop)
{
    // A copy saved for one company is never returned for another, and saving the second company's
    // copy leaves the first's intact.
    runTask(store.saveList("shopA", "/rentals", JsonObjectList::fromObjects({{{"id", "a"}}})));
    EXPECT_EQ(objectsOf(runTask(store.readList("shopB", "/rentals"))), std::nullopt);
    runTask(store.saveList("shopB", "/rentals", JsonObjectList::fromObjects({{{"id", "b"}}})));
    EXPECT_EQ(objectsOf(runTask(store.readList("shopA", "/rentals"))), (std::vector<Json>{{{"id", "a"}}}));
}

TEST_F(StoreFixture, StoredCopiesAreReadForgivinglyButNotBlindly)
{
    // Plain insert without replace; each path is written once here.
    auto store_ = [&](const std::string& path, const std::string& payload) {
        runTask(t.db->run<void>([=](DatabaseSession& s) {
            s.cachedLists.insert(CachedListsCompanion::insert("c1", path, payload, system_clock::now()));
        }));
    };
    // Elements that are not objects (numbers, texts, null, arrays) are skipped, keeping x and y in
    // order.
    store_("/rentals", R"([1,{"id":"x"},"t",null,[],{"id":"y"}])");
    // A stored object instead of an array reads as no copy at all.
    store_("/customers", R"({"data":[]})");
    // Cut-short text throws Json::parse_error from the read.
    store_("/equipment", R"([{"id":)");
    EXPECT_EQ(objectsOf(runTask(store.readList("c1", "/rentals"))), (std::vector<Json>{{{"id", "x"}}, {{"id", "y"}}}));
    EXPECT_EQ(objectsOf(runTask(store.readList("c1", "/customers"))), std::nullopt);
    EXPECT_THROW(objectsOf(runTask(store.readList("c1", "/equipment"))), Json::parse_error);
    // The failed read leaves the store working.
    EXPECT_EQ(objectsOf(runTask(store.readList("c1", "/rentals")))->size(), 2u);
}

// The documents folder's parent does not exist, so every database call fails with DatabaseError
// passed through unchanged.
TEST(ShopStoreFailures, DatabaseErrorsReachTheCallerUnchanged)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/missing/Documents"; // its parent is missing too
    ShopStore store(std::make_shared<AppDatabase>(foldersAt(folder)));
    EXPECT_THROW(runTask(store.saveList("c1", "/rentals", {})), DatabaseError);
    EXPECT_THROW(objectsOf(runTask(store.readList("c1", "/rentals"))), DatabaseError);
    EXPECT_THROW(runTask(store.saveDraft("c1", "return", {{"rental_id", "r"}, {"condition", "GOOD"}}, "t")),
                 DatabaseError);
    EXPECT_THROW(runTask(store.drafts("c1")), DatabaseError);
    // A refusal is still a refusal, before the database is asked.
    EXPECT_THROW(runTask(store.saveDraft("c1", "return", {{"price", 1}}, "t")), DraftRejected);
}

} // namespace
