// A response body decoded by the charset of its Content-Type. The input is the header's value (or
// no header at all when the first byte is 0), a line feed, then the body.

#include "core/api/http_shop_api.h"
#include "core/text/utf8_decode.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kelbrook;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::optional<std::string> contentType;
    const auto end = input.find('\n');
    if (!input.empty() && input.front() != '\0')
        contentType = std::string(input.substr(0, end));
    const std::string_view body = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    try {
        const std::string text = decodeResponseBody(contentType, body);
        if (!isValidUtf8(text))
            std::abort(); // what comes out is always UTF-8
    } catch (const ResponseDecodeError&) {}
    return 0;
}
