/*
 * Runs the sandbox service end to end through the app's HttpShopApi, using SandboxFixture's
 * client, sign-in helpers and failure(). The tests cover sign-in and sign-out, the guards on
 * token, shop and platform permission, and the shape of seeded lists, reports and platform pages.
 * They also cover rental transitions, customer creation, equipment search, idempotent drafts, the
 * assistant tools and reset. Three helpers at the top find records in returned lists and build
 * transition paths. Each test gets a fresh fixture and so its own SandboxShop.
 */
#include "sandbox/sandbox_fixture.h"

#include <algorithm>
#include <regex>
#include <set>

namespace kelbrook::test {
namespace {

using SandboxServiceTest = SandboxFixture;

// A linear scan by id. The pointer refers into `records`, so it is valid only while that vector
// lives. Callers that dereference it without a check rely on the id being present.
const Json* findId(const std::vector<Json>& records, const Json& id)
{
    for (const Json& record : records)
        if (record["id"] == id)
            return &record;
    return nullptr;
}

// Returns a copy of the first match. When the seed lacks the status it throws, so the test errors
// instead of silently checking nothing.
Json firstWithStatus(const std::vector<Json>& rentals, const std::string& status)
{
    for (const Json& rental : rentals)
        if (rental["status"] == status)
            return rental;
    throw std::logic_error("no seeded rental in " + status);
}

// The id is written as its JSON text, so a numeric id 7 gives "/rentals/7/transition".
std::string transitionPath(const Json& rental) { return "/rentals/" + rental["id"].dump() + "/transition"; }

// ---- Signing in ---------------------------------------------------------------------------------

TEST_F(SandboxServiceTest, EachKindOfAccountSignsInWithItsShopsAndPermissions)
{
    struct Case {
        const char* identifier;
        std::size_t shops;
        std::vector<std::string> permissions;
    };
    // Permissions are compared as vectors, so their order matters. The audit operator also belongs
    // to one shop, while the full operator belongs to none.
    const std::vector<Case> cases = {
        {oneShopAccount, 1, {}},
        {twoShopAccount, 2, {}},
        {fullOperatorAccount,
         0,
         {"platform.shops.manage", "platform.kyc.manage", "platform.risk.manage", "platform.users.manage",
          "platform.settings.manage", "platform.audit.view"}},
        {auditOperatorAccount, 1, {"platform.audit.view"}},
        {noShopAccount, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        const ShopLogin signedIn = login(c.identifier);
        EXPECT_EQ(signedIn.userName, SandboxShop::account(c.identifier)["name"].get<std::string>());
        EXPECT_EQ(signedIn.companies.size(), c.shops);
        EXPECT_EQ(signedIn.platformPermissions, c.permissions);
        // Each access token must be exactly 64 lowercase hex characters.
        EXPECT_TRUE(std::regex_match(signedIn.accessToken, std::regex("[0-9a-f]{64}")));
        EXPECT_NE(signedIn.accessToken, signedIn.refreshToken);
    }
    // The two-shop owner's shops are checked by position, so they must come back with "1" first
    // and "2" second.
    const ShopLogin owner = login(twoShopAccount);
    EXPECT_EQ(owner.companies[0].id, "1");
    EXPECT_EQ(owner.companies[1].id, "2");
    EXPECT_FALSE(owner.companies[1].name.empty());
}

TEST_F(SandboxServiceTest, SignsInByMobileNumberOrCaseInsensitiveEmailAndIssuesFreshTokens)
{
    const std::string mobile = SandboxShop::account(oneShopAccount)["mobile"].get<std::string>();
    const ShopLogin byMobile = calls->login(mobile, SandboxShop::password(oneShopAccount));
    // The one-shop account's email in mixed case still signs in to the same shops, so email
    // matching ignores case.
    const ShopLogin byEmail = calls->login("Counter@Sharma-Tools.IN", SandboxShop::password(oneShopAccount));
    EXPECT_EQ(byMobile.companies, byEmail.companies);
    // Each sign-in issues its own token, even for the same account.
    EXPECT_NE(byMobile.accessToken, byEmail.accessToken);
}

TEST_F(SandboxServiceTest, RefusesSignInsWithAMessage)
{
    struct Case {
        std::string identifier, password;
        int status;
        std::string message;
    };
    const std::string right = SandboxShop::password(oneShopAccount);
    // A wrong password and an unknown identifier share one 401 message; empty fields are 422 with
    // a message naming the field.
    const std::vector<Case> cases = {
        {oneShopAccount, right + "x", 401, "The email, mobile number or password is not right."},
        {"nobody@example.in", right, 401, "The email, mobile number or password is not right."},
        {"", right, 422, "Enter an email or a mobile number."},
        {oneShopAccount, "", 422, "Enter the password."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier + " / " + std::to_string(c.status));
        const ApiException error = failure([&] { calls->login(c.identifier, c.password); });
        EXPECT_EQ(error.status(), c.status);
        EXPECT_EQ(error.message(), c.message);
    }
}

TEST_F(SandboxServiceTest, SignOutRevokesOnlyThatToken)
{
    const ShopSession first = shopSession();
    // A second sign-in of the same account, so two live tokens exist when the first is revoked.
    const ShopSession second = shopSession();
    calls->logout(first.accessToken);

    const ApiException revoked = failure([&] { calls->getList(first, "/rentals"); });
    EXPECT_EQ(revoked.status(), 401);
    EXPECT_EQ(revoked.message(), "Sign in first.");
    EXPECT_FALSE(list(second, "/rentals").empty());
    // Signing out again with the revoked token is itself refused as unsigned.
    EXPECT_EQ(failure([&] { calls->logout(first.accessToken); }).status(), 401);
}

// ---- Guards -------------------------------------------------------------------------------------

TEST_F(SandboxServiceTest, GuardsEveryPathByTokenShopAndPermission)
{
    const ShopSession counter = shopSession(oneShopAccount);
    // Each variant copies a valid session and changes one field, so each case below fails on a
    // single guard; the 64-character made-up token matches the token format but was never issued.
    ShopSession noToken = counter;
    noToken.accessToken.clear();
    ShopSession madeUp = counter;
    madeUp.accessToken = std::string(64, 'a');
    ShopSession otherShop = counter;
    otherShop.companyId = "2";
    ShopSession unknownShop = counter;
    unknownShop.companyId = "999";
    const ShopLogin auditor = login(auditOperatorAccount);

    struct Case {
        const char* what;
        ApiException error;
        int status;
        std::string message;
    };
    // Each failure() runs while the vector is built, so every call is made before any check below.
    const std::vector<Case> cases = {
        {"no token", failure([&] { calls->getList(noToken, "/rentals"); }), 401, "Sign in first."},
        {"made-up token", failure([&] { calls->getObject(madeUp, "/shop"); }), 401, "Sign in first."},
        {"made-up token on a platform path",
         failure([&] { calls->platformObject(madeUp.accessToken, "/platform/dashboard"); }), 401, "Sign in first."},
        {"shop of another account", failure([&] { calls->getList(otherShop, "/customers"); }), 403,
         "This account is not on this shop."},
        {"unknown shop", failure([&] { calls->getList(unknownShop, "/customers"); }), 403,
         "This account is not on this shop."},
        {"shop path without X-Company-Id", failure([&] { calls->platformList(counter.accessToken, "/rentals"); }), 403,
         "Choose a shop first."},
        {"shop account on a platform path",
         failure([&] { calls->platformObject(counter.accessToken, "/platform/dashboard"); }), 403,
         "This account is not a platform operator."},
        {"operator without the permission",
         failure([&] { calls->platformList(auditor.accessToken, "/platform/shops"); }), 403,
         "This account may not open this platform page."},
        {"unknown path", failure([&] { calls->getList(counter, "/nowhere"); }), 404, "There is no such page."},
        {"unknown report", failure([&] { calls->getObject(counter, "/reports/nothing"); }), 404,
         "There is no such report."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.error.status(), c.status);
        EXPECT_EQ(c.error.message(), c.message);
    }
    // The auditor's single permission, platform.audit.view, is enough for the audit-log page.
    EXPECT_FALSE(calls->platformList(auditor.accessToken, "/platform/audit-logs").empty());
    // The auditor is also listed on a shop and may work in it.
    EXPECT_FALSE(list(ShopSession::fromLogin(auditor, auditor.companies.at(0)), "/rentals").empty());
}

// ---- What the paths answer ----------------------------------------------------------------------

TEST_F(SandboxServiceTest, EveryShopListAnswersRecordsForEachShop)
{
    const std::vector<std::string> paths = {"/rentals",
                                            "/reservations",
                                            "/customers",
                                            "/equipment",
                                            "/payments",
                                            "/staff",
                                            "/branches",
                                            "/audit-logs",
                                            "/reports",
                                            "/maintenance-orders",
                                            "/maintenance-schedules",
                                            "/ledger/entries"};
    // Both shops of the two-shop owner are walked, with index 0 and then 1 passed to shopSession.
    for (std::size_t shop = 0; shop < 2; ++shop) {
        const ShopSession session = shopSession(twoShopAccount, shop);
        for (const std::string& path : paths) {
            SCOPED_TRACE(session.companyId + path);
            const std::vector<Json> records = list(session, path);
            // Every list must hold between 2 and 100 records, and each record needs an id.
            EXPECT_GE(records.size(), 2u);
            EXPECT_LE(records.size(), 100u);
            for (const Json& record : records)
                EXPECT_TRUE(record.contains("id"));
        }
    }
}

TEST_F(SandboxServiceTest, SeedHoldsRealisticShopRecords)
{
    const ShopSession session = shopSession();
    std::set<std::string> statuses;
    for (const Json& rental : list(session, "/rentals"))
        statuses.insert(rental["status"].get<std::string>());
    // Set equality means the seed holds all six statuses and no other.
    EXPECT_EQ(statuses, (std::set<std::string>{"READY_FOR_RENT", "ACTIVE", "EXTENSION_REQUESTED", "OVERDUE",
                                               "RETURN_REQUESTED", "RETURNED"}));

    std::set<std::string> mobiles, kyc;
    for (const Json& customer : list(session, "/customers")) {
        // A customer mobile is +91 followed by ten digits whose first digit is 6 to 9.
        EXPECT_TRUE(std::regex_match(customer["mobile"].get<std::string>(), std::regex(R"(\+91[6-9]\d{9})")));
        mobiles.insert(customer["mobile"].get<std::string>());
        kyc.insert(customer["kyc_status"].get<std::string>());
        EXPECT_FALSE(customer["city"].get<std::string>().empty());
    }
    EXPECT_GE(kyc.size(), 3u);
    for (const Json& machine : list(session, "/equipment")) {
        EXPECT_TRUE(machine["code"].is_string());
        EXPECT_TRUE(machine["qr_text"].is_string());
        // Money fields are integer paise, never fractional numbers.
        EXPECT_TRUE(machine["daily_rate_paise"].is_number_integer());
    }
    for (const Json& payment : list(session, "/payments"))
        EXPECT_TRUE(payment["amount_paise"].is_number_integer());
}

TEST_F(SandboxServiceTest, ReportsLedgerAndShopAnswerObjectsOfTheirShape)
{
    const ShopSession session = shopSession();
    const Json daily = object(session, "/reports/daily");
    // ASSERT stops the test here, so the nested lookups below never run on a value that is not an
    // object.
    ASSERT_TRUE(daily["figures"].is_object());
    EXPECT_TRUE(daily["figures"]["rental_count"].is_number_integer());
    EXPECT_TRUE(daily["rows"].is_array());

    bool anyFinancial = false;
    for (const Json& descriptor : list(session, "/reports")) {
        SCOPED_TRACE(descriptor.dump());
        anyFinancial = anyFinancial || descriptor["financial"] == true;
        // Each descriptor's code is opened as /reports/<code>, and every report must have
        // non-empty figures and a rows array.
        const Json report = object(session, "/reports/" + descriptor["code"].get<std::string>());
        EXPECT_TRUE(report["figures"].is_object());
        EXPECT_FALSE(report["figures"].empty());
        EXPECT_TRUE(report["rows"].is_array());
    }
    EXPECT_TRUE(anyFinancial);

    const Json ledger = object(session, "/ledger");
    for (const char* key : {"income_paise", "expense_paise", "profit_paise", "deposit_paise", "outstanding_paise",
                            "supplier_payable_paise", "purchases_paise", "supplier_payments_paise"})
        EXPECT_TRUE(ledger[key].is_number_integer()) << key;
    const Json shop = object(session, "/shop");
    // The shop object's name matches the company name carried in the session from sign-in.
    EXPECT_EQ(shop["name"], session.companyName);
}

TEST_F(SandboxServiceTest, PlatformPagesAnswerTheFullOperator)
{
    const std::string token = login(fullOperatorAccount).accessToken;
    for (const char* path : {"/platform/dashboard", "/platform/reports"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(calls->platformObject(token, path).empty());
    }
    for (const char* path : {"/platform/shops", "/platform/customers", "/platform/kyc", "/platform/risk",
                             "/platform/users", "/platform/settings", "/platform/audit-logs"}) {
        SCOPED_TRACE(path);
        // Every platform list holds at least two entries for the operator with all six
        // permissions.
        EXPECT_GE(calls->platformList(token, path).size(), 2u);
    }
    EXPECT_TRUE(calls->platformObject(token, "/platform/dashboard")["gmv_paise"].is_number_integer());
}

// ---- Rentals at the counter ---------------------------------------------------------------------

TEST_F(SandboxServiceTest, RentsOutAndTakesBackAMachineThroughEveryStep)
{
    const ShopSession session = shopSession();
    const Json ready = firstWithStatus(list(session, "/rentals"), "READY_FOR_RENT");
    const Json machineId = ready["equipment"]["id"];
    // Both lambdas fetch afresh on each call, so they read the state after each transition; findId
    // is dereferenced unchecked, which assumes the machine stays listed.
    const auto machineStatus = [&] { return (*findId(list(session, "/equipment"), machineId))["status"]; };
    const auto outCount = [&] { return object(session, "/reports/daily")["figures"]["rental_count"].get<int>(); };
    const int outBefore = outCount();

    // Rent-out needs both the deposit and the agreement; these two refusals happen while the
    // rental is still READY_FOR_RENT.
    const ApiException noDeposit = failure([&] {
        calls->post(session, transitionPath(ready),
                    Json{{"status", "ACTIVE"},
                         {"agreement_accepted", true},
                         {"deposit_received", false},
                         {"condition", "GOOD"}});
    });
    EXPECT_EQ(noDeposit.status(), 422);
    EXPECT_EQ(noDeposit.message(), "Confirm the deposit before renting out.");
    const ApiException noAgreement = failure([&] {
        calls->post(session, transitionPath(ready), Json{{"status", "ACTIVE"}, {"deposit_received", true}});
    });
    EXPECT_EQ(noAgreement.message(), "The customer must accept the agreement before renting out.");

    // The condition sent on rent-out comes back as condition_out. The machine turns RENTED, and
    // the daily rental count rises by one.
    const Json active = post(
        session, transitionPath(ready),
        Json{{"status", "ACTIVE"}, {"agreement_accepted", true}, {"deposit_received", true}, {"condition", "NEW"}});
    EXPECT_EQ(active["status"], "ACTIVE");
    EXPECT_EQ(active["condition_out"], "NEW");
    EXPECT_EQ(machineStatus(), "RENTED");
    EXPECT_EQ(outCount(), outBefore + 1);

    // ACTIVE cannot jump straight to RETURNED; the rental has to pass through RETURN_REQUESTED
    // first.
    const ApiException skipped = failure([&] {
        calls->post(session, transitionPath(ready), Json{{"status", "RETURNED"}, {"condition", "GOOD"}});
    });
    EXPECT_EQ(skipped.status(), 422);
    EXPECT_EQ(skipped.message(), "A rental in ACTIVE cannot move to RETURNED.");

    EXPECT_EQ(post(session, transitionPath(ready), Json{{"status", "RETURN_REQUESTED"}})["status"], "RETURN_REQUESTED");
    EXPECT_EQ(failure([&] {
                  calls->post(session, transitionPath(ready), Json{{"status", "RETURNED"}});
              }).message(),
              "Record the machine's condition.");
    // A DAMAGED return sends the machine to MAINTENANCE, and the daily count falls back to its
    // starting value.
    EXPECT_EQ(post(session, transitionPath(ready), Json{{"status", "RETURNED"}, {"condition", "DAMAGED"}})["status"],
              "RETURNED");
    EXPECT_EQ(machineStatus(), "MAINTENANCE");
    EXPECT_EQ((*findId(list(session, "/rentals"), ready["id"]))["status"], "RETURNED");
    EXPECT_EQ(outCount(), outBefore);
    // A RETURNED rental cannot be asked to return again.
    EXPECT_EQ(failure([&] {
                  calls->post(session, transitionPath(ready), Json{{"status", "RETURN_REQUESTED"}});
              }).status(),
              422);
}

TEST_F(SandboxServiceTest, StartsReturnsFromEveryOutStateButRefusesOtherMoves)
{
    const ShopSession session = shopSession();
    // The list is fetched once. The refused cases below look up READY_FOR_RENT and RETURNED
    // rentals from this snapshot, and the first loop did not change those.
    const std::vector<Json> rentals = list(session, "/rentals");
    for (const char* status : {"ACTIVE", "EXTENSION_REQUESTED", "OVERDUE"}) {
        SCOPED_TRACE(status);
        const Json rental = firstWithStatus(rentals, status);
        EXPECT_EQ(post(session, transitionPath(rental), Json{{"status", "RETURN_REQUESTED"}})["status"],
                  "RETURN_REQUESTED");
    }
    struct Refused {
        const char* from;
        Json body;
    };
    // A status not reachable from the current one, a status that is not a string, and a DAMAGED
    // condition at rent-out are all refused with 422.
    const std::vector<Refused> refused = {
        {"READY_FOR_RENT", Json{{"status", "RETURN_REQUESTED"}}},
        {"RETURNED", Json{{"status", "ACTIVE"}, {"agreement_accepted", true}, {"deposit_received", true}}},
        {"READY_FOR_RENT", Json{{"status", "OVERDUE"}}},
        {"READY_FOR_RENT", Json{{"status", 7}}},
        {"READY_FOR_RENT",
         Json{
             {"status", "ACTIVE"}, {"agreement_accepted", true}, {"deposit_received", true}, {"condition", "DAMAGED"}}},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.body.dump());
        const ApiException error =
            failure([&] { calls->post(session, transitionPath(firstWithStatus(rentals, r.from)), r.body); });
        EXPECT_EQ(error.status(), 422);
        EXPECT_FALSE(error.message().empty());
    }
    // A transition on an id that is not in the shop is 404, not 422.
    EXPECT_EQ(failure([&] {
                  calls->post(session, "/rentals/424242/transition", Json{{"status", "ACTIVE"}});
              }).status(),
              404);
}

// ---- Customers and search -----------------------------------------------------------------------

TEST_F(SandboxServiceTest, CreatesACustomerOnceAndRefusesBadOrDuplicateDetails)
{
    const ShopSession session = shopSession();
    const std::size_t before = list(session, "/customers").size();
    // Surrounding spaces in the name are trimmed, and a new customer starts with KYC PENDING.
    const Json created =
        post(session, "/customers", Json{{"full_name", "  Savita Kamble "}, {"mobile", "+919876501234"}});
    EXPECT_EQ(created["full_name"], "Savita Kamble");
    EXPECT_EQ(created["mobile"], "+919876501234");
    EXPECT_EQ(created["kyc_status"], "PENDING");
    const std::vector<Json> after = list(session, "/customers");
    EXPECT_EQ(after.size(), before + 1);
    EXPECT_NE(findId(after, created["id"]), nullptr);

    // The first listed customer's mobile comes from the seed, so the last case checks duplicates
    // against seeded data as well as the customer just created.
    const std::string seeded = after.front()["mobile"].get<std::string>();
    struct Case {
        Json body;
        std::string message;
    };
    // The mobile cases cover a leading 0, a first digit of 5, too few digits, and a number sent
    // instead of a string; all share one message.
    const std::vector<Case> cases = {
        {Json{{"full_name", "   "}, {"mobile", "+919876501235"}}, "Enter the customer name."},
        {Json{{"mobile", "+919876501235"}}, "Enter the customer name."},
        {Json{{"full_name", "Ravi"}, {"mobile", "09876501235"}}, "Mobile number must be an Indian mobile number."},
        {Json{{"full_name", "Ravi"}, {"mobile", "+915876501235"}}, "Mobile number must be an Indian mobile number."},
        {Json{{"full_name", "Ravi"}, {"mobile", "+9198765012"}}, "Mobile number must be an Indian mobile number."},
        {Json{{"full_name", "Ravi"}, {"mobile", 919876501235}}, "Mobile number must be an Indian mobile number."},
        {Json{{"full_name", "Ravi"}, {"mobile", "+919876501234"}},
         "A customer with this mobile number already exists."},
        {Json{{"full_name", "Ravi"}, {"mobile", seeded}}, "A customer with this mobile number already exists."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.dump());
        const ApiException error = failure([&] { calls->post(session, "/customers", c.body); });
        EXPECT_EQ(error.status(), 422);
        EXPECT_EQ(error.message(), c.message);
    }
    // None of the refused posts added a customer.
    EXPECT_EQ(list(session, "/customers").size(), before + 1);
    // The same mobile is free in another shop.
    EXPECT_NO_THROW(post(shopSession(twoShopAccount, 1), "/customers",
                         Json{{"full_name", "Savita Kamble"}, {"mobile", "+919876501234"}}));
}

TEST_F(SandboxServiceTest, EquipmentSearchMatchesCodeQrTextAndName)
{
    const ShopSession session = shopSession();
    const std::vector<Json> all = list(session, "/equipment");
    // at(3) needs at least four machines and throws if the seed has fewer.
    const Json& machine = all.at(3);
    const std::string qr = machine["qr_text"].get<std::string>(); // holds ":" (sent as %3A)
    // Only ':' is percent-encoded, because the query is appended to the path as it stands.
    std::string encodedQr;
    for (char c : qr)
        encodedQr += c == ':' ? std::string("%3A") : std::string(1, c);

    // The query text goes into the URL as given, so "Impact+Drill" reaches the service as the name
    // "Impact Drill", as the check below expects.
    const auto ids = [&](const std::string& query) {
        std::vector<Json> found;
        for (const Json& record : list(session, "/equipment?q=" + query))
            found.push_back(record["id"]);
        return found;
    };
    EXPECT_EQ(ids(encodedQr), std::vector<Json>{machine["id"]});
    std::string lowerCode = machine["code"].get<std::string>();
    std::transform(lowerCode.begin(), lowerCode.end(), lowerCode.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // The code in lowercase still finds only that machine, so code matching ignores case.
    EXPECT_EQ(ids(lowerCode), std::vector<Json>{machine["id"]});
    const std::vector<Json> byName = ids("Impact+Drill");
    ASSERT_FALSE(byName.empty());
    for (const Json& id : byName)
        EXPECT_NE((*findId(all, id))["name"].get<std::string>().find("Impact Drill"), std::string::npos);
    EXPECT_TRUE(ids("no-such-machine").empty());
    // An empty q returns every machine.
    EXPECT_EQ(ids("").size(), all.size());
}

// ---- Drafts -------------------------------------------------------------------------------------

TEST_F(SandboxServiceTest, AppliesEachDraftOncePerIdempotencyKey)
{
    const ShopSession session = shopSession();
    Json available;
    // Takes the first AVAILABLE machine; the ASSERT stops the test if the seed has none.
    for (const Json& machine : list(session, "/equipment"))
        if (machine["status"] == "AVAILABLE") {
            available = machine;
            break;
        }
    ASSERT_FALSE(available.is_null());
    const Json customer = list(session, "/customers").front();
    // Ids are sent as their JSON text. The dates give three days, so rent_paise must be three
    // times the daily rate; for example, a rate of 50000 gives 150000.
    const Json rentalDraft{{"kind", "rental"},
                           {"customer_id", customer["id"].dump()},
                           {"equipment_id", available["id"].dump()},
                           {"starts_at", "2026-12-20"},
                           {"ends_at", "2026-12-23"}};
    const std::size_t rentalsBefore = list(session, "/rentals").size();

    const std::string key = "018f3a5e-0000-7000-8000-000000000001";
    const Json first = post(session, "/sync/drafts", rentalDraft, key);
    // Repeating the draft under the same key returns an identical reply and adds only one rental.
    const Json again = post(session, "/sync/drafts", rentalDraft, key);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first["status"], "READY_FOR_RENT");
    EXPECT_EQ(first["rent_paise"], available["daily_rate_paise"].get<std::int64_t>() * 3);
    EXPECT_EQ(list(session, "/rentals").size(), rentalsBefore + 1);

    // A new key for the same machine cannot book it a second time; that refusal also sticks to its key.
    const std::string otherKey = "018f3a5e-0000-7000-8000-000000000002";
    const ApiException taken = failure([&] { calls->post(session, "/sync/drafts", rentalDraft, otherKey); });
    EXPECT_EQ(taken.status(), 422);
    EXPECT_EQ(taken.message(), available["code"].get<std::string>() + " is already rented or not available.");
    // The refusal is kept against otherKey: sending again under that key returns the same message.
    EXPECT_EQ(failure([&] { calls->post(session, "/sync/drafts", rentalDraft, otherKey); }).message(), taken.message());

    // A payment sent twice under one key is recorded once.
    const std::size_t paymentsBefore = list(session, "/payments").size();
    // The draft carries no amount; the service sets it from the machine's deposit_paise.
    const Json payment{
        {"kind", "payment"}, {"rental_id", first["id"].dump()}, {"purpose", "DEPOSIT"}, {"method", "UPI"}};
    const Json paid = post(session, "/sync/drafts", payment, "pay-1");
    EXPECT_EQ(post(session, "/sync/drafts", payment, "pay-1"), paid);
    EXPECT_EQ(paid["amount_paise"], available["deposit_paise"]);
    EXPECT_EQ(list(session, "/payments").size(), paymentsBefore + 1);

    // The same key in another shop is another draft.
    const ShopSession otherShop = shopSession(twoShopAccount, 1);
    // In shop "2" the key "pay-1" is applied afresh and fails, because the rental belongs to the
    // first shop.
    EXPECT_EQ(failure([&] { calls->post(otherShop, "/sync/drafts", payment, "pay-1"); }).message(),
              "There is no such rental in this shop.");
}

TEST_F(SandboxServiceTest, RefusesDraftsThatCannotApply)
{
    const ShopSession session = shopSession();
    const std::vector<Json> rentals = list(session, "/rentals");
    // Ids are dumped to text, matching the string form drafts use.
    const std::string active = firstWithStatus(rentals, "ACTIVE")["id"].dump();
    const std::string returned = firstWithStatus(rentals, "RETURNED")["id"].dump();
    struct Case {
        Json body;
        std::string message;
    };
    // The cases are: an unknown rental, a rental already RETURNED (its message is left unchecked),
    // a lowercase condition, an unknown purpose, a client-sent amount or status, an end date
    // before the start, and an unknown kind.
    const std::vector<Case> cases = {
        {Json{{"kind", "return"}, {"rental_id", "987654"}, {"condition", "GOOD"}},
         "There is no such rental in this shop."},
        {Json{{"kind", "return"}, {"rental_id", returned}, {"condition", "GOOD"}}, ""},
        {Json{{"kind", "return"}, {"rental_id", active}, {"condition", "good"}}, "Record the machine's condition."},
        {Json{{"kind", "payment"}, {"rental_id", active}, {"purpose", "TIP"}, {"method", "CASH"}},
         "Choose what the payment is for."},
        {Json{{"kind", "payment"},
              {"rental_id", active},
              {"purpose", "RENTAL"},
              {"method", "CASH"},
              {"amount_paise", 1}},
         "That decision stays on the server."},
        {Json{{"kind", "return"}, {"rental_id", active}, {"condition", "GOOD"}, {"status", "RETURNED"}},
         "That decision stays on the server."},
        {Json{{"kind", "rental"},
              {"customer_id", "1001"},
              {"equipment_id", "2001"},
              {"starts_at", "2026-12-20"},
              {"ends_at", "2026-12-19"}},
         "The end is before the start."},
        {Json{{"kind", "swap"}}, "The shop does not take drafts of that kind."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.dump());
        const ApiException error =
            failure([&] { calls->post(session, "/sync/drafts", c.body, "refused-" + std::to_string(++n)); });
        EXPECT_EQ(error.status(), 422);
        if (!c.message.empty()) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
    // The draft that carried status RETURNED did not move the ACTIVE rental.
    EXPECT_EQ((*findId(list(session, "/rentals"), firstWithStatus(rentals, "ACTIVE")["id"]))["status"], "ACTIVE");

    // Without a key the reply is 400 even though this body names an unknown rental, so the key is
    // checked before the rental is looked up.
    const ApiException noKey = failure([&] { calls->post(session, "/sync/drafts", cases.front().body); });
    EXPECT_EQ(noKey.status(), 400);
    EXPECT_EQ(noKey.message(), "Send every draft with an Idempotency-Key.");

    // A good return draft takes the machine back.
    const Json back = post(session, "/sync/drafts",
                           Json{{"kind", "return"}, {"rental_id", active}, {"condition", "FAIR"}}, "return-ok");
    EXPECT_EQ(back["status"], "RETURNED");
    EXPECT_EQ(back["condition_in"], "FAIR");
}

// ---- Assistant tools ----------------------------------------------------------------------------

TEST_F(SandboxServiceTest, RunsTheThreeToolsOverTheShopAndRefusesOthers)
{
    const ShopSession session = shopSession();
    // at(2) needs at least three customers. The surname is the text after the first space; with no
    // space, find gives npos, the +1 wraps to 0, and the whole name is used.
    const Json customer = list(session, "/customers").at(2);
    const std::string surname =
        customer["full_name"].get<std::string>().substr(customer["full_name"].get<std::string>().find(' ') + 1);

    const Json customers = post(session, "/ai/tools", Json{{"tool", "customers.search"}, {"q", surname}});
    ASSERT_FALSE(customers["rows"].empty());
    for (const Json& row : customers["rows"])
        EXPECT_NE(row["full_name"].get<std::string>().find(surname), std::string::npos);

    // Lowercase "generator" finds names containing "Generator", so this tool's search ignores
    // case.
    const Json machines = post(session, "/ai/tools", Json{{"tool", "equipment.search"}, {"q", "generator"}});
    ASSERT_FALSE(machines["rows"].empty());
    for (const Json& row : machines["rows"])
        EXPECT_NE(row["name"].get<std::string>().find("Generator"), std::string::npos);

    const Json overdue = post(session, "/ai/tools", Json{{"tool", "rentals.list"}, {"q", "overdue"}});
    ASSERT_FALSE(overdue["rows"].empty());
    for (const Json& row : overdue["rows"])
        EXPECT_EQ(row["status"], "OVERDUE");
    // rentals.list with no q still returns rows.
    EXPECT_FALSE(post(session, "/ai/tools", Json{{"tool", "rentals.list"}})["rows"].empty());
    EXPECT_TRUE(post(session, "/ai/tools", Json{{"tool", "customers.search"}, {"q", "zzzz"}})["rows"].empty());

    // An unknown tool and a body with no tool are both refused with 422.
    for (const Json& body : {Json{{"tool", "sql.run"}, {"q", "select 1"}}, Json{{"q", "x"}}}) {
        SCOPED_TRACE(body.dump());
        EXPECT_EQ(failure([&] { calls->post(session, "/ai/tools", body); }).status(), 422);
    }
}

// ---- Reset --------------------------------------------------------------------------------------

TEST_F(SandboxServiceTest, ResetBringsBackTheSeedAndKeepsTokens)
{
    const ShopSession session = shopSession();
    const std::size_t before = list(session, "/customers").size();
    post(session, "/customers", Json{{"full_name", "Temporary Person"}, {"mobile", "+919000000001"}});
    // After reset the same session still works, so its token survives while the added customer is
    // gone.
    service.reset();
    EXPECT_EQ(list(session, "/customers").size(), before);
}

} // namespace
} // namespace kelbrook::test
