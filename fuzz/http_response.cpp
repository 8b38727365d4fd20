// The bytes of a connection read as one HTTP/1.1 answer, delivered in pieces whose sizes the input's
// first byte chooses, then the end of the connection; a complete body has its content coding undone.

#include "core/api/http_response_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kelbrook;
    if (size == 0)
        return 0;
    constexpr std::int64_t limit = 4096;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    HttpResponseParser parser(limit, (data[0] & 0x80) != 0);
    for (std::size_t at = 0; at < bytes.size() && parser.progress() == HttpResponseParser::Progress::pending;
         at += piece)
        parser.feed(bytes.substr(at, piece));
    const HttpResponseParser::Progress progress = parser.close();
    if (static_cast<std::int64_t>(parser.body().size()) > limit)
        std::abort(); // the limit holds whatever arrives
    if (progress != HttpResponseParser::Progress::complete)
        return 0;
    if (parser.status() < 100 || parser.status() > 999)
        std::abort();
    bool tooLarge = false;
    const std::string body = parser.takeBody();
    const auto decoded = decodeContent(parser.header("Content-Encoding"), body, limit, tooLarge);
    if (decoded && static_cast<std::int64_t>(decoded->size()) > limit)
        std::abort();
    // Decoded piece by piece, as a body arriving is: the same body, or the same refusal.
    ContentDecoder pieces(parser.header("Content-Encoding"), limit);
    ContentDecoder::Result result = ContentDecoder::Result::ok;
    for (std::size_t at = 0; at < body.size() && result == ContentDecoder::Result::ok; at += piece)
        result = pieces.feed(std::string_view(body).substr(at, piece));
    if (result == ContentDecoder::Result::ok)
        result = pieces.finish();
    if (!body.empty() && (result == ContentDecoder::Result::ok) != decoded.has_value())
        std::abort();
    if (!body.empty() && decoded && pieces.takeOutput() != *decoded)
        std::abort();
    return 0;
}
