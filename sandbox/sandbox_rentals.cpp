// Rental transitions at the counter: READY_FOR_RENT -> ACTIVE (rent-out), ACTIVE, EXTENSION_REQUESTED or
// OVERDUE -> RETURN_REQUESTED, RETURN_REQUESTED -> RETURNED (take-back).

#include "sandbox_handlers.h"
#include "sandbox_helpers.h"

namespace kelbrook::sandbox {

namespace {

// The conditions a machine may go out in.
const std::array<const char*, 4> rentOutConditions = {"NEW", "GOOD", "FAIR", "WORN"};

// These are the only allowed moves. Any other target, including a move to the same state, is
// refused.
bool isAllowedMove(const std::string& from, const std::string& to)
{
    if (to == "ACTIVE")
        return from == "READY_FOR_RENT";
    if (to == "RETURN_REQUESTED")
        return from == "ACTIVE" || from == "EXTENSION_REQUESTED" || from == "OVERDUE";
    if (to == "RETURNED")
        return from == "RETURN_REQUESTED";
    return false;
}

SandboxReply rentOut(SandboxCall& call, Json& rental, Json* machine, const Json& body)
{
    // The value must be JSON true itself; "true" or 1 is refused.
    if (body.value("agreement_accepted", Json()) != Json(true))
        return SandboxReply::fieldError(422, "agreement_accepted",
                                        "The customer must accept the agreement before renting out.");
    if (body.value("deposit_received", Json()) != Json(true))
        return SandboxReply::fieldError(422, "deposit_received", "Confirm the deposit before renting out.");
    const std::string condition = textOf(body, "condition");
    // A condition is optional, but when it is present it must be one of the four listed. DAMAGED
    // is refused, and so is a non-text value, which textOf turns into "".
    if (body.contains("condition") && !isOneOf(condition, rentOutConditions))
        return SandboxReply::fieldError(422, "condition", "Record the machine's condition.");
    rental["status"] = "ACTIVE";
    rental["handed_out_at"] = nowText();
    // When no condition is sent, the machine goes out as GOOD.
    rental["condition_out"] = condition.empty() ? std::string("GOOD") : condition;
    // A rental whose machine is not in the shop's equipment still moves; only the machine's status
    // update is skipped.
    if (machine != nullptr)
        (*machine)["status"] = "RENTED";
    call.data.audit(*call.shop, *call.account, "RENTAL_ACTIVATED", "RENTAL", rental["id"]);
    return SandboxReply::data(rental);
}

SandboxReply startReturn(SandboxCall& call, Json& rental)
{
    rental["status"] = "RETURN_REQUESTED";
    rental["return_requested_at"] = nowText();
    call.data.audit(*call.shop, *call.account, "RETURN_STARTED", "RENTAL", rental["id"]);
    return SandboxReply::data(rental);
}

SandboxReply takeBack(SandboxCall& call, Json& rental, Json* machine, const Json& body)
{
    const std::string condition = textOf(body, "condition");
    // A condition is required here; a missing or non-text value becomes "" and is refused with
    // 422.
    if (!isOneOf(condition, returnConditions))
        return SandboxReply::fieldError(422, "condition", "Record the machine's condition.");
    acceptReturn(call, rental, machine, condition);
    return SandboxReply::data(rental);
}

} // namespace

// This does not check the rental's current status, so callers must confirm it first. It also needs
// call.shop and call.account to be set, for the audit entry.
void acceptReturn(SandboxCall& call, Json& rental, Json* machine, const std::string& condition)
{
    rental["status"] = "RETURNED";
    rental["returned_at"] = nowText();
    rental["condition_in"] = condition;
    if (machine != nullptr)
        (*machine)["status"] = condition == "DAMAGED" ? "MAINTENANCE" : "AVAILABLE";
    call.data.audit(*call.shop, *call.account, "RETURN_ACCEPTED", "RENTAL", rental["id"]);
}

SandboxReply moveRental(SandboxCall& call)
{
    // The body is checked before the rental is looked up, so a non-object body gets 422 even when
    // the rental id is unknown.
    const std::optional<Json> body = parseObject(call.request.body);
    if (!body)
        return SandboxReply::error(422, sendAnObjectMessage);
    Json& shop = *call.shop;
    // operator[] adds a null "rentals" member to a shop that has none; findById then finds nothing
    // and the call answers 404.
    Json* rental = findById(shop["rentals"], call.pathParts.at(0));
    if (rental == nullptr)
        return SandboxReply::error(404, "There is no such rental in this shop.");
    const auto target = body->find("status");
    if (target == body->end() || !target->is_string())
        return SandboxReply::fieldError(422, "status", "Say which state the rental moves to.");
    const std::string to = target->get<std::string>();
    const std::string from = textOf(*rental, "status");
    // For example, moving a RETURNED rental to ACTIVE gives "A rental in RETURNED cannot move to
    // ACTIVE."
    if (!isAllowedMove(from, to))
        return SandboxReply::fieldError(
            422, "status", "A rental in " + (from.empty() ? "no state" : from) + " cannot move to " + to + ".");
    // The machine is looked up once for both branches that need it; a rental that names no machine
    // gives "", which normally matches nothing.
    Json* machine = findById(shop["equipment"], machineIdOf(*rental));
    if (to == "ACTIVE")
        return rentOut(call, *rental, machine, *body);
    if (to == "RETURN_REQUESTED")
        return startReturn(call, *rental);
    // After isAllowedMove passes, RETURNED is the only target left.
    return takeBack(call, *rental, machine, *body);
}

} // namespace kelbrook::sandbox
