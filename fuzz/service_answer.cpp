// The service's answer as the program reads it: an error body's message, the list and object
// envelopes, and every object through the record presentation that the lists show.

#include "core/api/api_exception.h"
#include "core/api/json_codec.h"
#include "core/records/shop_record.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace kelbrook;

void present(const Json& object)
{
    const ShopRecord record = ShopRecord::fromJson(object);
    if (record.title.empty())
        std::abort(); // a title is never empty
    for (const DetailLine& line : recordDetails(record.raw)) {
        if (line.value.empty())
            std::abort(); // a produced line always has a value
    }
    (void)jsonValueText(record.raw);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)readApiMessage(text);
    const Json value = parseServiceJson(text);
    if (value.is_discarded())
        return 0;
    try {
        for (const Json& object : readDataList(value))
            present(object);
    } catch (const ApiException& e) {
        if (e.status() != 500)
            std::abort();
    }
    try {
        present(readDataObject(value));
    } catch (const ApiException& e) {
        if (e.status() != 500)
            std::abort();
    }
    if (value.is_object())
        present(value);
    return 0;
}
