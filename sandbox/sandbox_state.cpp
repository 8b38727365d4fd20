#include "sandbox_state.h"

#include "sandbox_helpers.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace kelbrook {

using namespace sandbox;

namespace {

const std::array<const char*, 4> rentOutConditions = {"NEW", "GOOD", "FAIR", "WORN"};
const std::array<const char*, 7> paymentPurposes = {"ADVANCE", "DEPOSIT", "RENTAL", "BALANCE",
                                                    "LATE_FEE", "DAMAGE", "REFUND"};
// What a draft may never decide: the service sets prices, amounts, states, the shop and the branch.
const std::array<const char*, 11> serverDecisions = {"price", "amount", "amount_paise", "rate", "total",
                                                     "deposit", "deposit_paise", "approved_cost_paise",
                                                     "company_id", "branch_id", "status"};

constexpr std::int64_t damageFeePaise = 250000;
constexpr std::size_t toolRowLimit = 25;

} // namespace

SandboxReply SandboxReply::data(Json value, int status)
{
    SandboxReply reply;
    reply.status = status;
    reply.body = Json::object();
    reply.body["data"] = std::move(value);
    return reply;
}

SandboxReply SandboxReply::error(int status, std::string message)
{
    SandboxReply reply;
    reply.status = status;
    reply.body = Json::object();
    reply.body["message"] = std::move(message);
    return reply;
}

SandboxReply SandboxReply::fieldError(int status, const std::string& field, std::string message)
{
    SandboxReply reply;
    reply.status = status;
    reply.body = Json::object();
    reply.body["message"] = message;
    reply.body["errors"] = Json::object();
    reply.body["errors"][field] = Json::array({std::move(message)});
    return reply;
}

std::string sandboxRandomToken()
{
    static thread_local std::random_device source;
    std::string token;
    token.reserve(64);
    const char* digits = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t word = source();
        for (int shift = 28; shift >= 0; shift -= 4)
            token.push_back(digits[(word >> shift) & 0xF]);
    }
    return token;
}

Json SandboxState::loadSeedFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("The seed file " + path + " cannot be read.");
    std::stringstream text;
    text << file.rdbuf();
    Json seed = Json::parse(text.str(), nullptr, false);
    if (seed.is_discarded())
        throw std::runtime_error("The seed file " + path + " is not JSON.");
    return seed;
}

SandboxState::SandboxState(Json seed) : _seed(std::move(seed))
{
    if (!_seed.is_object() || !_seed.contains("accounts") || !_seed["accounts"].is_array() ||
        !_seed.contains("shops") || !_seed["shops"].is_array())
        throw std::runtime_error("The seed must hold the arrays \"accounts\" and \"shops\".");
    int index = 0;
    for (const Json& item : _seed["accounts"]) {
        Account account;
        account.identifier = lowered(textOf(item, "identifier"));
        account.mobile = textOf(item, "mobile");
        account.password = textOf(item, "password");
        account.name = textOf(item, "name");
        account.id = ++index;
        if (account.identifier.empty() || account.password.empty())
            throw std::runtime_error("Every seed account needs an \"identifier\" and a \"password\".");
        if (item.contains("shops") && item["shops"].is_array())
            for (const Json& shop : item["shops"])
                account.shops.push_back(idText(shop));
        if (item.contains("platform_permissions") && item["platform_permissions"].is_array())
            for (const Json& permission : item["platform_permissions"])
                if (permission.is_string())
                    account.permissions.push_back(permission.get<std::string>());
        _accounts.push_back(std::move(account));
    }
    for (const Json& shop : _seed["shops"])
        if (!shop.is_object() || !shop.contains("id"))
            throw std::runtime_error("Every seed shop needs an \"id\".");
    reset();
}

void SandboxState::reset()
{
    _shops = _seed["shops"];
    _drafts.clear();
}

Json* SandboxState::_findShop(const std::string& id) { return findById(_shops, id); }

SandboxReply SandboxState::handle(const SandboxRequest& request)
{
    if (request.path == "/auth/login") {
        if (request.method != "POST")
            return SandboxReply::error(405, "Sign in with POST.");
        return _login(request);
    }

    const std::string bearer = "Bearer ";
    if (request.authorization.compare(0, bearer.size(), bearer) != 0)
        return SandboxReply::error(401, "Sign in first.");
    const auto token = _tokens.find(request.authorization.substr(bearer.size()));
    if (token == _tokens.end())
        return SandboxReply::error(401, "Sign in first.");
    const Account& account = _accounts[static_cast<std::size_t>(token->second)];

    if (request.path == "/auth/logout") {
        if (request.method != "POST")
            return SandboxReply::error(405, "Sign out with POST.");
        _tokens.erase(token);
        SandboxReply reply;
        reply.status = 204;
        return reply;
    }

    if (request.path.rfind("/platform/", 0) == 0) {
        if (request.method != "GET")
            return SandboxReply::error(405, "The platform pages are read with GET.");
        return _platform(account, request.path);
    }

    if (!request.companyId || trimmed(*request.companyId).empty())
        return SandboxReply::error(403, "Choose a shop first.");
    const std::string companyId = trimmed(*request.companyId);
    Json* shop = _findShop(companyId);
    if (shop == nullptr ||
        std::find(account.shops.begin(), account.shops.end(), companyId) == account.shops.end())
        return SandboxReply::error(403, "This account is not on this shop.");

    if (request.method == "GET")
        return _shopGet(*shop, request);
    if (request.method == "POST")
        return _shopPost(*shop, account, request);
    return SandboxReply::error(405, "This service answers GET and POST only.");
}

SandboxReply SandboxState::_login(const SandboxRequest& request)
{
    const Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return SandboxReply::error(422, "Send the identifier and the password as a JSON object.");
    const std::string identifier = trimmed(textOf(body, "identifier"));
    const std::string password = textOf(body, "password");
    if (identifier.empty())
        return SandboxReply::fieldError(422, "identifier", "Enter an email or a mobile number.");
    if (password.empty())
        return SandboxReply::fieldError(422, "password", "Enter the password.");

    const std::string wanted = lowered(identifier);
    for (std::size_t i = 0; i < _accounts.size(); ++i) {
        const Account& account = _accounts[i];
        const bool sameIdentifier = wanted == account.identifier ||
                                    (!account.mobile.empty() && (identifier == account.mobile ||
                                                                 "+91" + identifier == account.mobile));
        if (!sameIdentifier)
            continue;
        if (!constantTimeEquals(password, account.password))
            break;
        const std::string token = sandboxRandomToken();
        _tokens[token] = static_cast<int>(i);

        Json data = Json::object();
        data["access_token"] = token;
        data["refresh_token"] = sandboxRandomToken();
        data["token_type"] = "Bearer";
        data["expires_in"] = 86400;
        data["user"] = {{"id", account.id}, {"name", account.name}, {"email", account.identifier}};
        data["companies"] = Json::array();
        for (const std::string& shopId : account.shops)
            if (const Json* shop = _findShop(shopId))
                data["companies"].push_back(related(*shop, {"id", "name", "slug"}));
        data["platform_permissions"] = account.permissions;
        return SandboxReply::data(std::move(data));
    }
    return SandboxReply::error(401, "The email, mobile number or password is not right.");
}

SandboxReply SandboxState::_platform(const Account& account, const std::string& path)
{
    struct Page {
        const char* path;
        const char* key;
        const char* permission; // nullptr: any platform permission
        bool list;
    };
    static const std::array<Page, 9> pages = {{
        {"/platform/dashboard", "dashboard", nullptr, false},
        {"/platform/reports", "reports", "platform.shops.manage", false},
        {"/platform/shops", "shops", "platform.shops.manage", true},
        {"/platform/customers", "customers", "platform.kyc.manage", true},
        {"/platform/kyc", "kyc", "platform.kyc.manage", true},
        {"/platform/risk", "risk", "platform.risk.manage", true},
        {"/platform/users", "users", "platform.users.manage", true},
        {"/platform/settings", "settings", "platform.settings.manage", true},
        {"/platform/audit-logs", "audit_logs", "platform.audit.view", true},
    }};
    if (account.permissions.empty())
        return SandboxReply::error(403, "This account is not a platform operator.");
    for (const Page& page : pages) {
        if (path != page.path)
            continue;
        if (page.permission != nullptr &&
            std::find(account.permissions.begin(), account.permissions.end(), page.permission) ==
                account.permissions.end())
            return SandboxReply::error(403, "This account may not open this platform page.");
        const Json& platform = _seed.contains("platform") ? _seed["platform"] : Json::object();
        Json value = platform.is_object() && platform.contains(page.key) ? platform[page.key]
                                                                         : (page.list ? Json::array() : Json::object());
        return SandboxReply::data(std::move(value));
    }
    return SandboxReply::error(404, "There is no such platform page.");
}

SandboxReply SandboxState::_shopGet(Json& shop, const SandboxRequest& request)
{
    static const std::map<std::string, std::string> lists = {
        {"/rentals", "rentals"},
        {"/reservations", "reservations"},
        {"/customers", "customers"},
        {"/equipment", "equipment"},
        {"/payments", "payments"},
        {"/staff", "staff"},
        {"/branches", "branches"},
        {"/audit-logs", "audit_logs"},
        {"/reports", "reports"},
        {"/maintenance-orders", "maintenance_orders"},
        {"/maintenance-schedules", "maintenance_schedules"},
        {"/ledger/entries", "ledger_entries"},
    };
    const std::string& path = request.path;
    if (const auto list = lists.find(path); list != lists.end()) {
        const Json& items = shop.contains(list->second) ? shop[list->second] : Json::array();
        if (path != "/equipment")
            return SandboxReply::data(items);
        const auto q = request.query.find("q");
        const std::string needle = q == request.query.end() ? std::string() : lowered(trimmed(q->second));
        Json found = Json::array();
        for (const Json& item : items)
            if (needle.empty() || contains(item.value("code", Json()), needle) ||
                contains(item.value("qr_text", Json()), needle) || contains(item.value("name", Json()), needle))
                found.push_back(item);
        return SandboxReply::data(std::move(found));
    }
    if (path == "/reports/daily")
        return SandboxReply::data(_dailyReport(shop));
    if (path.rfind("/reports/", 0) == 0) {
        const std::string code = path.substr(9);
        const Json& details = shop.contains("report_details") ? shop["report_details"] : Json::object();
        if (details.is_object() && details.contains(code))
            return SandboxReply::data(details[code]);
        return SandboxReply::error(404, "There is no such report.");
    }
    if (path == "/ledger")
        return SandboxReply::data(shop.contains("ledger") ? shop["ledger"] : Json::object());
    if (path == "/shop")
        return SandboxReply::data(shop.contains("shop") ? shop["shop"] : Json::object());
    return SandboxReply::error(404, "There is no such page.");
}

Json SandboxState::_dailyReport(const Json& shop) const
{
    std::int64_t out = 0, ready = 0, overdue = 0, returning = 0, depositsHeld = 0;
    Json rows = Json::array();
    for (const Json& rental : shop.value("rentals", Json::array())) {
        const std::string status = textOf(rental, "status");
        if (status == "READY_FOR_RENT")
            ++ready;
        if (status == "OVERDUE")
            ++overdue;
        if (status == "RETURN_REQUESTED")
            ++returning;
        if (!isOut(rental))
            continue;
        ++out;
        depositsHeld += numberOf(rental, "deposit_paise");
        Json row = related(rental, {"id", "number", "status", "ends_at"});
        row["customer_name"] = textOf(rental.value("customer", Json::object()), "full_name");
        row["equipment"] = textOf(rental.value("equipment", Json::object()), "name");
        rows.push_back(std::move(row));
    }
    std::int64_t collected = 0;
    const std::string today = todayText();
    for (const Json& payment : shop.value("payments", Json::array()))
        if (textOf(payment, "received_at").rfind(today, 0) == 0)
            collected += numberOf(payment, "amount_paise");

    Json figures = Json::object();
    figures["rental_count"] = out;
    figures["ready_count"] = ready;
    figures["overdue_count"] = overdue;
    figures["returns_waiting_count"] = returning;
    figures["collected_today_paise"] = collected;
    figures["deposits_held_paise"] = depositsHeld;
    Json report = Json::object();
    report["date"] = today;
    report["figures"] = std::move(figures);
    report["rows"] = std::move(rows);
    return report;
}

SandboxReply SandboxState::_shopPost(Json& shop, const Account& account, const SandboxRequest& request)
{
    const std::string& path = request.path;
    const bool known = path == "/customers" || path == "/ai/tools" || path == "/sync/drafts" ||
                       (path.rfind("/rentals/", 0) == 0 && path.size() > 20 &&
                        path.compare(path.size() - 11, 11, "/transition") == 0);
    if (!known)
        return SandboxReply::error(404, "There is no such page.");
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return SandboxReply::error(422, "Send a JSON object.");
    if (path == "/customers")
        return _createCustomer(shop, account, body);
    if (path == "/ai/tools")
        return _tools(shop, body);
    if (path == "/sync/drafts")
        return _draft(shop, account, request, body);
    const std::string rentalId = path.substr(9, path.size() - 9 - 11);
    return _transition(shop, account, rentalId, body);
}

void SandboxState::_audit(Json& shop, const Account& account, const std::string& action,
                          const std::string& entityType, const Json& entityId)
{
    Json entry = Json::object();
    entry["id"] = ++_nextId;
    entry["action"] = action;
    entry["entity_type"] = entityType;
    entry["entity_id"] = idText(entityId);
    entry["actor"] = account.name;
    entry["at"] = nowText();
    if (!shop.contains("audit_logs") || !shop["audit_logs"].is_array())
        shop["audit_logs"] = Json::array();
    shop["audit_logs"].insert(shop["audit_logs"].begin(), std::move(entry));
}

SandboxReply SandboxState::_transition(Json& shop, const Account& account, const std::string& rentalId,
                                       const Json& body)
{
    Json* rental = findById(shop["rentals"], rentalId);
    if (rental == nullptr)
        return SandboxReply::error(404, "There is no such rental in this shop.");
    const auto target = body.find("status");
    if (target == body.end() || !target->is_string())
        return SandboxReply::fieldError(422, "status", "Say which state the rental moves to.");
    const std::string to = target->get<std::string>();
    const std::string from = textOf(*rental, "status");
    const bool allowed = (to == "ACTIVE" && from == "READY_FOR_RENT") ||
                         (to == "RETURN_REQUESTED" &&
                          (from == "ACTIVE" || from == "EXTENSION_REQUESTED" || from == "OVERDUE")) ||
                         (to == "RETURNED" && from == "RETURN_REQUESTED");
    if (!allowed)
        return SandboxReply::fieldError(422, "status", "A rental in " + (from.empty() ? "no state" : from) +
                                                          " cannot move to " + to + ".");
    const auto condition = body.find("condition");
    const std::string conditionText =
        condition != body.end() && condition->is_string() ? condition->get<std::string>() : std::string();
    Json* machine = findById(shop["equipment"], machineIdOf(*rental));

    if (to == "ACTIVE") {
        if (body.value("agreement_accepted", Json()) != Json(true))
            return SandboxReply::fieldError(422, "agreement_accepted",
                                            "The customer must accept the agreement before renting out.");
        if (body.value("deposit_received", Json()) != Json(true))
            return SandboxReply::fieldError(422, "deposit_received", "Confirm the deposit before renting out.");
        if (condition != body.end() && !isOneOf(conditionText, rentOutConditions))
            return SandboxReply::fieldError(422, "condition", "Record the machine's condition.");
        (*rental)["status"] = "ACTIVE";
        (*rental)["handed_out_at"] = nowText();
        (*rental)["condition_out"] = conditionText.empty() ? std::string("GOOD") : conditionText;
        if (machine != nullptr)
            (*machine)["status"] = "RENTED";
        _audit(shop, account, "RENTAL_ACTIVATED", "RENTAL", (*rental)["id"]);
    } else if (to == "RETURN_REQUESTED") {
        (*rental)["status"] = "RETURN_REQUESTED";
        (*rental)["return_requested_at"] = nowText();
        _audit(shop, account, "RETURN_STARTED", "RENTAL", (*rental)["id"]);
    } else {
        if (!isOneOf(conditionText, returnConditions))
            return SandboxReply::fieldError(422, "condition", "Record the machine's condition.");
        (*rental)["status"] = "RETURNED";
        (*rental)["returned_at"] = nowText();
        (*rental)["condition_in"] = conditionText;
        if (machine != nullptr)
            (*machine)["status"] = conditionText == "DAMAGED" ? "MAINTENANCE" : "AVAILABLE";
        _audit(shop, account, "RETURN_ACCEPTED", "RENTAL", (*rental)["id"]);
    }
    return SandboxReply::data(*rental);
}

SandboxReply SandboxState::_createCustomer(Json& shop, const Account& account, const Json& body)
{
    static const std::regex indianMobile(R"(\+91[6-9][0-9]{9})");
    const auto nameIt = body.find("full_name");
    const std::string name = nameIt != body.end() && nameIt->is_string() ? trimmed(nameIt->get<std::string>()) : "";
    if (name.empty())
        return SandboxReply::fieldError(422, "full_name", "Enter the customer name.");
    if (name.size() > 120)
        return SandboxReply::fieldError(422, "full_name", "The customer name is too long.");
    const std::string mobile = textOf(body, "mobile");
    if (!std::regex_match(mobile, indianMobile))
        return SandboxReply::fieldError(422, "mobile", "Mobile number must be an Indian mobile number.");
    if (!shop.contains("customers") || !shop["customers"].is_array())
        shop["customers"] = Json::array();
    for (const Json& customer : shop["customers"])
        if (textOf(customer, "mobile") == mobile)
            return SandboxReply::fieldError(422, "mobile", "A customer with this mobile number already exists.");

    Json customer = Json::object();
    customer["id"] = ++_nextId;
    customer["full_name"] = name;
    customer["mobile"] = mobile;
    if (const std::string city = trimmed(textOf(body, "city")); !city.empty())
        customer["city"] = city;
    customer["kyc_status"] = "PENDING";
    customer["outstanding_paise"] = 0;
    customer["created_at"] = nowText();
    shop["customers"].push_back(customer);
    _audit(shop, account, "CUSTOMER_CREATED", "CUSTOMER", customer["id"]);
    return SandboxReply::data(std::move(customer), 201);
}

SandboxReply SandboxState::_tools(Json& shop, const Json& body)
{
    const auto toolIt = body.find("tool");
    if (toolIt == body.end() || !toolIt->is_string())
        return SandboxReply::fieldError(422, "tool", "Choose a tool.");
    const std::string tool = toolIt->get<std::string>();
    std::string needle;
    if (const auto q = body.find("q"); q != body.end()) {
        if (!q->is_string())
            return SandboxReply::fieldError(422, "q", "The search must be text.");
        needle = lowered(trimmed(q->get<std::string>()));
    }

    const char* listKey = nullptr;
    std::vector<std::string> keys;
    if (tool == "equipment.search") {
        listKey = "equipment";
        keys = {"name", "code", "qr_text", "category", "status"};
    } else if (tool == "customers.search") {
        listKey = "customers";
        keys = {"full_name", "mobile", "city", "kyc_status"};
    } else if (tool == "rentals.list") {
        listKey = "rentals";
        keys = {"number", "status"};
    } else {
        return SandboxReply::fieldError(422, "tool", "The assistant has no tool named " + tool + ".");
    }

    Json rows = Json::array();
    for (const Json& item : shop.value(listKey, Json::array())) {
        bool match = needle.empty();
        for (const std::string& key : keys)
            match = match || contains(item.value(key, Json()), needle);
        if (!match && tool == "rentals.list")
            for (const char* part : {"customer", "equipment"})
                for (const char* key : {"full_name", "name", "code", "mobile"})
                    match = match || contains(item.value(part, Json::object()).value(key, Json()), needle);
        if (!match)
            continue;
        rows.push_back(item);
        if (rows.size() == toolRowLimit)
            break;
    }
    Json data = Json::object();
    data["tool"] = tool;
    if (!needle.empty())
        data["q"] = needle;
    data["rows"] = std::move(rows);
    return SandboxReply::data(std::move(data));
}

SandboxReply SandboxState::_draft(Json& shop, const Account& account, const SandboxRequest& request,
                                  const Json& body)
{
    if (!request.idempotencyKey || trimmed(*request.idempotencyKey).empty())
        return SandboxReply::error(400, "Send every draft with an Idempotency-Key.");
    if (request.idempotencyKey->size() > 200)
        return SandboxReply::error(400, "The Idempotency-Key is too long.");
    const auto key = std::make_pair(idText(shop["id"]), *request.idempotencyKey);
    if (const auto seen = _drafts.find(key); seen != _drafts.end()) {
        SandboxReply reply = seen->second;
        reply.replayed = true;
        return reply;
    }

    SandboxReply reply;
    const std::string kind = textOf(body, "kind");
    bool decidesForServer = false;
    for (const auto& [name, value] : body.items()) {
        (void)value;
        decidesForServer = decidesForServer || isOneOf(name, serverDecisions) ||
                           (name.size() >= 6 && name.compare(name.size() - 6, 6, "_paise") == 0);
    }
    if (decidesForServer)
        reply = SandboxReply::error(422, "That decision stays on the server.");
    else if (kind == "rental")
        reply = _rentalDraft(shop, account, body);
    else if (kind == "return")
        reply = _returnDraft(shop, account, body);
    else if (kind == "payment")
        reply = _paymentDraft(shop, account, body);
    else
        reply = SandboxReply::fieldError(422, "kind", "The shop does not take drafts of that kind.");
    _drafts.emplace(key, reply);
    return reply;
}

SandboxReply SandboxState::_rentalDraft(Json& shop, const Account& account, const Json& body)
{
    const auto customerId = requiredText(body, "customer_id");
    const auto equipmentId = requiredText(body, "equipment_id");
    const auto startsAt = requiredText(body, "starts_at");
    const auto endsAt = requiredText(body, "ends_at");
    if (!customerId)
        return SandboxReply::fieldError(422, "customer_id", "Choose the customer.");
    if (!equipmentId)
        return SandboxReply::fieldError(422, "equipment_id", "Choose the machine.");
    const Json* customer = findById(shop["customers"], *customerId);
    if (customer == nullptr)
        return SandboxReply::fieldError(422, "customer_id", "There is no such customer in this shop.");
    Json* machine = findById(shop["equipment"], *equipmentId);
    if (machine == nullptr)
        return SandboxReply::fieldError(422, "equipment_id", "There is no such machine in this shop.");
    const auto start = startsAt ? parseDate(*startsAt) : std::nullopt;
    const auto end = endsAt ? parseDate(*endsAt) : std::nullopt;
    if (!start || !end)
        return SandboxReply::fieldError(422, "starts_at", "Give the start and the end as year-month-day dates.");
    if (*end < *start)
        return SandboxReply::fieldError(422, "ends_at", "The end is before the start.");
    const std::string machineStatus = textOf(*machine, "status");
    bool taken = machineStatus != "AVAILABLE";
    for (const Json& rental : shop["rentals"])
        taken = taken || ((isOut(rental) || textOf(rental, "status") == "READY_FOR_RENT") &&
                          machineIdOf(rental) == *equipmentId);
    if (taken)
        return SandboxReply::fieldError(422, "equipment_id",
                                        textOf(*machine, "code") + " is already rented or not available.");

    const std::int64_t days = std::max<std::int64_t>(1, (*end - *start).count());
    const std::int64_t rate = numberOf(*machine, "daily_rate_paise");
    const std::int64_t id = ++_nextId;
    Json rental = Json::object();
    rental["id"] = id;
    rental["number"] = "RN-" + textOf(shop, "code") + "-" + std::to_string(id);
    rental["customer"] = related(*customer, {"id", "full_name", "mobile"});
    rental["equipment"] = related(*machine, {"id", "name", "code"});
    rental["status"] = "READY_FOR_RENT";
    rental["starts_at"] = *startsAt;
    rental["ends_at"] = *endsAt;
    rental["daily_rate_paise"] = rate;
    rental["rent_paise"] = rate * days;
    rental["deposit_paise"] = numberOf(*machine, "deposit_paise");
    if (machine->contains("branch"))
        rental["branch"] = (*machine)["branch"];
    rental["source"] = "DRAFT";
    (*machine)["status"] = "RESERVED";
    shop["rentals"].push_back(rental);
    _audit(shop, account, "RENTAL_BOOKED", "RENTAL", id);
    return SandboxReply::data(std::move(rental), 201);
}

SandboxReply SandboxState::_returnDraft(Json& shop, const Account& account, const Json& body)
{
    const auto rentalId = requiredText(body, "rental_id");
    Json* rental = rentalId ? findById(shop["rentals"], *rentalId) : nullptr;
    if (rental == nullptr)
        return SandboxReply::fieldError(422, "rental_id", "There is no such rental in this shop.");
    const std::string condition = textOf(body, "condition");
    if (!isOneOf(condition, returnConditions))
        return SandboxReply::fieldError(422, "condition", "Record the machine's condition.");
    if (!isOut(*rental))
        return SandboxReply::fieldError(422, "rental_id", "Rental " + textOf(*rental, "number") + " is " +
                                                              textOf(*rental, "status") + ": it cannot be returned.");
    (*rental)["status"] = "RETURNED";
    (*rental)["returned_at"] = nowText();
    (*rental)["condition_in"] = condition;
    if (Json* machine =
            findById(shop["equipment"], machineIdOf(*rental)))
        (*machine)["status"] = condition == "DAMAGED" ? "MAINTENANCE" : "AVAILABLE";
    _audit(shop, account, "RETURN_ACCEPTED", "RENTAL", (*rental)["id"]);
    return SandboxReply::data(*rental);
}

SandboxReply SandboxState::_paymentDraft(Json& shop, const Account& account, const Json& body)
{
    const auto rentalId = requiredText(body, "rental_id");
    const Json* rental = rentalId ? findById(shop["rentals"], *rentalId) : nullptr;
    if (rental == nullptr)
        return SandboxReply::fieldError(422, "rental_id", "There is no such rental in this shop.");
    const std::string purpose = textOf(body, "purpose");
    if (!isOneOf(purpose, paymentPurposes))
        return SandboxReply::fieldError(422, "purpose", "Choose what the payment is for.");
    const std::string method = trimmed(textOf(body, "method"));
    if (method.empty() || method.size() > 40)
        return SandboxReply::fieldError(422, "method", "Say how the customer paid.");

    // The shop decides every amount from the rental itself.
    const std::int64_t rent = numberOf(*rental, "rent_paise");
    const std::int64_t deposit = numberOf(*rental, "deposit_paise");
    std::int64_t amount = 0;
    if (purpose == "ADVANCE")
        amount = rent / 2;
    else if (purpose == "DEPOSIT")
        amount = deposit;
    else if (purpose == "RENTAL" || purpose == "BALANCE")
        amount = purpose == "RENTAL" ? rent : rent - rent / 2;
    else if (purpose == "LATE_FEE")
        amount = numberOf(*rental, "late_fee_paise");
    else if (purpose == "DAMAGE")
        amount = damageFeePaise;
    else
        amount = -deposit;
    if (amount == 0)
        return SandboxReply::fieldError(422, "purpose", "Nothing is due on this rental for that purpose.");

    const std::int64_t id = ++_nextId;
    Json payment = Json::object();
    payment["id"] = id;
    payment["number"] = "PAY-" + textOf(shop, "code") + "-" + std::to_string(id);
    payment["customer_name"] = textOf(rental->value("customer", Json::object()), "full_name");
    payment["status"] = purpose == "REFUND" ? "REFUNDED" : "RECEIVED";
    payment["purpose"] = purpose;
    payment["method"] = method;
    payment["rental_number"] = textOf(*rental, "number");
    payment["amount_paise"] = amount;
    payment["received_at"] = nowText();
    shop["payments"].push_back(payment);

    const bool depositLine = purpose == "DEPOSIT" || purpose == "REFUND";
    Json line = Json::object();
    line["id"] = ++_nextId;
    line["entry_number"] = "JV-" + textOf(shop, "code") + "-" + std::to_string(_nextId);
    line["date"] = todayText();
    line["account"] = depositLine ? "Customer deposits (liability)" : "Rental income";
    line["narration"] = method + " " + lowered(purpose) + " for " + textOf(*rental, "number");
    line["debit_paise"] = amount < 0 ? -amount : 0;
    line["credit_paise"] = amount > 0 ? amount : 0;
    shop["ledger_entries"].push_back(std::move(line));
    Json& ledger = shop["ledger"];
    if (ledger.is_object()) {
        if (depositLine) {
            ledger["deposit_paise"] = numberOf(ledger, "deposit_paise") + amount;
        } else {
            ledger["income_paise"] = numberOf(ledger, "income_paise") + amount;
            ledger["profit_paise"] = numberOf(ledger, "profit_paise") + amount;
        }
    }
    _audit(shop, account, "PAYMENT_RECEIVED", "PAYMENT", id);
    return SandboxReply::data(std::move(payment), 201);
}

} // namespace kelbrook
