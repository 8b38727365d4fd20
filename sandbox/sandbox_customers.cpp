// New customers at the counter: a name and an Indian mobile number not yet in the shop.

#include "sandbox_handlers.h"
#include "sandbox_helpers.h"

#include <regex>

namespace kelbrook::sandbox {

namespace {

constexpr std::size_t longestName = 120;

bool hasCustomerWithMobile(const Json& customers, const std::string& mobile)
{
    for (const Json& customer : customers)
        if (textOf(customer, "mobile") == mobile)
            return true;
    return false;
}

} // namespace

SandboxReply createCustomer(SandboxCall& call)
{
    // The whole text must be "+91" then ten digits starting with 6 to 9, e.g. "+919876543210";
    // spaces or a number without "+91" fail.
    static const std::regex indianMobile(R"(\+91[6-9][0-9]{9})");
    const std::optional<Json> body = parseObject(call.request.body);
    if (!body)
        return SandboxReply::error(422, sendAnObjectMessage);
    const std::string name = trimmed(textOf(*body, "full_name"));
    if (name.empty())
        return SandboxReply::fieldError(422, "full_name", "Enter the customer name.");
    // size counts bytes, so names in non-Latin scripts reach the 120 limit with fewer letters.
    if (name.size() > longestName)
        return SandboxReply::fieldError(422, "full_name", "The customer name is too long.");
    const std::string mobile = textOf(*body, "mobile");
    if (!std::regex_match(mobile, indianMobile))
        return SandboxReply::fieldError(422, "mobile", "Mobile number must be an Indian mobile number.");
    Json& shop = *call.shop;
    // A shop without a customers array gets an empty one, so the check and the push below always
    // have an array.
    if (!shop.contains("customers") || !shop["customers"].is_array())
        shop["customers"] = Json::array();
    // Compares the exact text; the pattern above already fixed its form, so "+91…" spellings
    // cannot differ.
    if (hasCustomerWithMobile(shop["customers"], mobile))
        return SandboxReply::fieldError(422, "mobile", "A customer with this mobile number already exists.");

    Json customer = Json::object();
    customer["id"] = call.data.newId();
    customer["full_name"] = name;
    customer["mobile"] = mobile;
    // The city is optional and stored only when something is left after trimming.
    if (const std::string city = trimmed(textOf(*body, "city")); !city.empty())
        customer["city"] = city;
    customer["kyc_status"] = "PENDING";
    customer["outstanding_paise"] = 0;
    customer["created_at"] = nowText();
    shop["customers"].push_back(customer);
    // The audit entry is written after the customer is in the shop, under the new id.
    call.data.audit(shop, *call.account, "CUSTOMER_CREATED", "CUSTOMER", customer["id"]);
    return SandboxReply::data(std::move(customer), 201);
}

} // namespace kelbrook::sandbox
