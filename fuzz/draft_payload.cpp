// The checks of a draft's fields before it is stored. The input is the kind, a line feed, then the
// fields as JSON text.

#include "core/database/shop_store.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kelbrook;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto end = input.find('\n');
    if (end == std::string_view::npos)
        return 0;
    const std::string kind(input.substr(0, end));
    const Json fields = parseServiceJson(input.substr(end + 1));
    if (fields.is_discarded())
        return 0;
    try {
        const Json accepted = ShopStore::draftPayload(kind, fields);
        if (kind != "rental" && kind != "return" && kind != "payment")
            std::abort();
        for (const auto& [key, value] : accepted.items()) {
            // Nothing that sets a price, an amount, a status, the shop or the branch gets through.
            if (key.ends_with("_paise") || key == "price" || key == "amount" || key == "rate" || key == "total"
                || key == "deposit" || key == "company_id" || key == "branch_id" || key == "status" || value.is_null())
                std::abort();
        }
        (void)accepted.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const DraftRejected& rejected) {
        if (rejected.message().empty())
            std::abort();
    }
    return 0;
}
