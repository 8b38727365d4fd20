// Drafts made offline and sent later: a booking, a return or a payment, each applied once per
// Idempotency-Key. The shop decides every price, amount and state; a draft only names what it is about.

#include "sandbox_handlers.h"
#include "sandbox_helpers.h"

namespace kelbrook::sandbox {

namespace {

constexpr std::size_t longestIdempotencyKey = 200;
constexpr std::size_t longestPaymentMethod = 40;
// A fixed charge for DAMAGE, not derived from the rental.
constexpr std::int64_t damageFeePaise = 250000;

// receivePayment refuses any purpose outside this list before paymentAmount sees it.
const std::array<const char*, 7> paymentPurposes = {"ADVANCE",  "DEPOSIT", "RENTAL", "BALANCE",
                                                    "LATE_FEE", "DAMAGE",  "REFUND"};
// What a draft may never decide: the service sets prices, amounts, states, the shop and the branch.
const std::array<const char*, 11> serverDecisions = {"price",      "amount",    "amount_paise",  "rate",
                                                     "total",      "deposit",   "deposit_paise", "approved_cost_paise",
                                                     "company_id", "branch_id", "status"};

bool endsWith(const std::string& text, const std::string& ending)
{
    // E.g. "late_fee_paise" ends with "_paise"; a text shorter than the ending never matches.
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// Whether the draft names a member whose value only the service may set.
bool decidesForServer(const Json& body)
{
    // Only top-level members are checked; besides the listed names, any key ending in "_paise" is
    // refused, so "late_fee_paise" is caught without being listed.
    for (const auto& member : body.items())
        if (isOneOf(member.key(), serverDecisions) || endsWith(member.key(), "_paise"))
            return true;
    return false;
}

// Whether the machine is out of reach for a new booking: not AVAILABLE, or on a rental that is
// booked or out.
bool isMachineTaken(const Json& rentals, const Json& machine, const std::string& machineId)
{
    // The machine's own status is not enough: a rental that is out or READY_FOR_RENT on it also
    // holds it.
    if (textOf(machine, "status") != "AVAILABLE")
        return true;
    for (const Json& rental : rentals)
        if ((isOut(rental) || textOf(rental, "status") == "READY_FOR_RENT") && machineIdOf(rental) == machineId)
            return true;
    return false;
}

// The amount a payment for `purpose` takes on the rental, worked out by the shop; negative for a refund.
std::int64_t paymentAmount(const Json& rental, const std::string& purpose)
{
    // E.g. rent 1001 paise gives ADVANCE 500 and BALANCE 501, so the two always add up to the
    // rent.
    const std::int64_t rent = numberOf(rental, "rent_paise");
    const std::int64_t deposit = numberOf(rental, "deposit_paise");
    if (purpose == "ADVANCE")
        return rent / 2;
    if (purpose == "DEPOSIT")
        return deposit;
    if (purpose == "RENTAL")
        return rent;
    if (purpose == "BALANCE")
        return rent - rent / 2;
    if (purpose == "LATE_FEE")
        return numberOf(rental, "late_fee_paise");
    if (purpose == "DAMAGE")
        return damageFeePaise;
    // Only REFUND reaches this line, since the purpose was checked against the list; it gives back
    // the whole deposit as a negative amount.
    return -deposit;
}

SandboxReply bookRental(SandboxCall& call, const Json& body)
{
    Json& shop = *call.shop;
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
    // A missing date and a badly written one give the same answer, and both are reported against
    // starts_at.
    const auto start = startsAt ? parseDate(*startsAt) : std::nullopt;
    const auto end = endsAt ? parseDate(*endsAt) : std::nullopt;
    if (!start || !end)
        return SandboxReply::fieldError(422, "starts_at", "Give the start and the end as year-month-day dates.");
    // An end on the start day is allowed.
    if (*end < *start)
        return SandboxReply::fieldError(422, "ends_at", "The end is before the start.");
    if (isMachineTaken(shop["rentals"], *machine, *equipmentId))
        return SandboxReply::fieldError(422, "equipment_id",
                                        textOf(*machine, "code") + " is already rented or not available.");

    // Same-day dates still count as one day; dates three days apart give 3, so a rate of 50000
    // paise makes rent 150000.
    const std::int64_t days = std::max<std::int64_t>(1, (*end - *start).count());
    const std::int64_t rate = numberOf(*machine, "daily_rate_paise");
    const std::int64_t id = call.data.newId();
    Json rental = Json::object();
    rental["id"] = id;
    rental["number"] = "RN-" + textOf(shop, "code") + "-" + std::to_string(id);
    rental["customer"] = related(*customer, {"id", "full_name", "mobile"});
    rental["equipment"] = related(*machine, {"id", "name", "code"});
    // READY_FOR_RENT here and RESERVED on the machine both make isMachineTaken refuse the machine
    // for later bookings.
    rental["status"] = "READY_FOR_RENT";
    rental["starts_at"] = *startsAt;
    rental["ends_at"] = *endsAt;
    rental["daily_rate_paise"] = rate;
    rental["rent_paise"] = rate * days;
    // The deposit is copied from the machine at booking, so later changes to the machine do not
    // move it.
    rental["deposit_paise"] = numberOf(*machine, "deposit_paise");
    if (machine->contains("branch"))
        rental["branch"] = (*machine)["branch"];
    rental["source"] = "DRAFT";
    (*machine)["status"] = "RESERVED";
    shop["rentals"].push_back(rental);
    call.data.audit(shop, *call.account, "RENTAL_BOOKED", "RENTAL", id);
    return SandboxReply::data(std::move(rental), 201);
}

SandboxReply returnRental(SandboxCall& call, const Json& body)
{
    Json& shop = *call.shop;
    const auto rentalId = requiredText(body, "rental_id");
    // A missing rental_id and an unknown one give the same answer.
    Json* rental = rentalId ? findById(shop["rentals"], *rentalId) : nullptr;
    if (rental == nullptr)
        return SandboxReply::fieldError(422, "rental_id", "There is no such rental in this shop.");
    const std::string condition = textOf(body, "condition");
    if (!isOneOf(condition, returnConditions))
        return SandboxReply::fieldError(422, "condition", "Record the machine's condition.");
    // Only rentals that are out can be returned; the message names the current status.
    if (!isOut(*rental))
        return SandboxReply::fieldError(422, "rental_id",
                                        "Rental " + textOf(*rental, "number") + " is " + textOf(*rental, "status")
                                            + ": it cannot be returned.");
    acceptReturn(call, *rental, findById(shop["equipment"], machineIdOf(*rental)), condition);
    return SandboxReply::data(*rental);
}

// The ledger line of a payment: deposits and refunds move the deposit liability, the rest is income.
void recordInLedger(SandboxCall& call, const Json& rental, const std::string& purpose, const std::string& method,
                    std::int64_t amount)
{
    Json& shop = *call.shop;
    // Deposits and refunds go to the liability line, every other purpose to income.
    const bool depositLine = purpose == "DEPOSIT" || purpose == "REFUND";
    const std::int64_t id = call.data.newId();
    Json line = Json::object();
    line["id"] = id;
    line["entry_number"] = "JV-" + textOf(shop, "code") + "-" + std::to_string(id);
    line["date"] = todayText();
    line["account"] = depositLine ? "Customer deposits (liability)" : "Rental income";
    line["narration"] = method + " " + lowered(purpose) + " for " + textOf(rental, "number");
    // The sign picks the side: a refund of -5000 becomes a debit of 5000, every positive amount a
    // credit.
    line["debit_paise"] = amount < 0 ? -amount : 0;
    line["credit_paise"] = amount > 0 ? amount : 0;
    shop["ledger_entries"].push_back(std::move(line));
    Json& ledger = shop["ledger"];
    // The ledger line is added in every case, but the running totals change only when the shop has
    // a ledger object.
    if (!ledger.is_object())
        return;
    if (depositLine) {
        // A refund's negative amount lowers the deposit total.
        ledger["deposit_paise"] = numberOf(ledger, "deposit_paise") + amount;
        return;
    }
    // Income and profit both rise by the same amount; nothing here records a cost.
    ledger["income_paise"] = numberOf(ledger, "income_paise") + amount;
    ledger["profit_paise"] = numberOf(ledger, "profit_paise") + amount;
}

SandboxReply receivePayment(SandboxCall& call, const Json& body)
{
    Json& shop = *call.shop;
    const auto rentalId = requiredText(body, "rental_id");
    const Json* rental = rentalId ? findById(shop["rentals"], *rentalId) : nullptr;
    if (rental == nullptr)
        return SandboxReply::fieldError(422, "rental_id", "There is no such rental in this shop.");
    const std::string purpose = textOf(body, "purpose");
    if (!isOneOf(purpose, paymentPurposes))
        return SandboxReply::fieldError(422, "purpose", "Choose what the payment is for.");
    const std::string method = trimmed(textOf(body, "method"));
    if (method.empty() || method.size() > longestPaymentMethod)
        return SandboxReply::fieldError(422, "method", "Say how the customer paid.");
    // The shop works out the amount; zero happens, e.g., for DEPOSIT or REFUND when the rental has
    // no deposit, or LATE_FEE with no late fee.
    const std::int64_t amount = paymentAmount(*rental, purpose);
    if (amount == 0)
        return SandboxReply::fieldError(422, "purpose", "Nothing is due on this rental for that purpose.");

    const std::int64_t id = call.data.newId();
    Json payment = Json::object();
    payment["id"] = id;
    payment["number"] = "PAY-" + textOf(shop, "code") + "-" + std::to_string(id);
    // A rental without a customer gives an empty name instead of failing.
    payment["customer_name"] = textOf(rental->value("customer", Json::object()), "full_name");
    payment["status"] = purpose == "REFUND" ? "REFUNDED" : "RECEIVED";
    payment["purpose"] = purpose;
    payment["method"] = method;
    payment["rental_number"] = textOf(*rental, "number");
    payment["amount_paise"] = amount;
    payment["received_at"] = nowText();
    shop["payments"].push_back(payment);
    recordInLedger(call, *rental, purpose, method, amount);
    call.data.audit(shop, *call.account, "PAYMENT_RECEIVED", "PAYMENT", id);
    return SandboxReply::data(std::move(payment), 201);
}

// The answer to a draft seen for the first time.
SandboxReply applyNewDraft(SandboxCall& call, const Json& body)
{
    // Checked before kind, so every kind of draft is refused the same way.
    if (decidesForServer(body))
        return SandboxReply::error(422, "That decision stays on the server.");
    const std::string kind = textOf(body, "kind");
    if (kind == "rental")
        return bookRental(call, body);
    if (kind == "return")
        return returnRental(call, body);
    if (kind == "payment")
        return receivePayment(call, body);
    return SandboxReply::fieldError(422, "kind", "The shop does not take drafts of that kind.");
}

} // namespace

SandboxReply applyDraft(SandboxCall& call)
{
    const std::optional<Json> body = parseObject(call.request.body);
    if (!body)
        return SandboxReply::error(422, sendAnObjectMessage);
    const std::optional<std::string>& key = call.request.idempotencyKey;
    // A key that is blank after trimming is refused, but the key is stored untrimmed, so " a" and
    // "a" are different drafts.
    if (!key || trimmed(*key).empty())
        return SandboxReply::error(400, "Send every draft with an Idempotency-Key.");
    if (key->size() > longestIdempotencyKey)
        return SandboxReply::error(400, "The Idempotency-Key is too long.");
    // Keys are kept per shop: the same key sent to two shops gives two separate drafts.
    const auto draftKey = std::make_pair(idText((*call.shop)["id"]), *key);
    if (const auto seen = call.data.drafts.find(draftKey); seen != call.data.drafts.end()) {
        // A repeated key gets the stored answer marked as replayed, without looking at the new
        // body, so a different body under a seen key still gets the first answer.
        SandboxReply reply = seen->second;
        reply.replayed = true;
        return reply;
    }
    SandboxReply reply = applyNewDraft(call, *body);
    // Refusals are stored too, so a draft refused once gets the same refusal every time it is
    // resent with that key.
    call.data.drafts.emplace(draftKey, reply);
    return reply;
}

} // namespace kelbrook::sandbox
