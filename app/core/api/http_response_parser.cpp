/*
 * Parses an HTTP/1.1 response from byte slices as they arrive, and undoes a gzip or deflate
 * content coding with zlib. feed() appends to _pending and runs _step() through the stages: the
 * status line, the header lines, then a body framed by chunks, by Content-Length or by the
 * connection's end, which close() reports. Used bytes are marked by _taken and erased once per
 * feed. Body bytes collect in _body and may be taken out early, with _bodyGivenUp keeping the
 * limit on the whole body. Any result but pending sticks. ContentDecoder needs feed() calls, then
 * finish().
 */
#include "core/api/http_response_parser.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace kelbrook {

namespace {

// ASCII only, so names compare the same whatever the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A decimal length of up to 18 digits (no sign, no blanks).
std::optional<std::int64_t> decimalLength(std::string_view text)
{
    // Eighteen digits at most: 999,999,999,999,999,999 still fits in int64, so the sum cannot
    // overflow.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A chunk size: hexadecimal digits, optionally followed by chunk extensions after ";".
std::optional<std::int64_t> chunkSize(std::string_view line)
{
    // With no ";", find gives npos and substr takes the whole line.
    const auto end = line.find(';');
    const std::string_view digits = trimBlanks(line.substr(0, end));
    // Fifteen hex digits are 60 bits, so no overflow; "1a;name=x" gives 26, while "" or "g" give
    // nullopt.
    if (digits.empty() || digits.size() > 15)
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : digits) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (lower(c) >= 'a' && lower(c) <= 'f')
            digit = lower(c) - 'a' + 10;
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

// A negative limit counts as zero, so any body byte is then too large.
HttpResponseParser::HttpResponseParser(std::int64_t bodyLimit, bool bodyless)
    : _bodyLimit(std::max<std::int64_t>(bodyLimit, 0)), _bodyless(bodyless)
{}

// ASCII letters, digits and the listed symbols; any other character in a header name makes the
// head malformed.
bool isHttpTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Joins every field whose name matches regardless of case, in order, with ", ": two Content-Length
// fields of 5 give "5, 5", which _headDone splits again. nullopt when none matches.
std::optional<std::string> findHeader(const std::vector<std::pair<std::string, std::string>>& headers,
                                      std::string_view name)
{
    std::optional<std::string> value;
    for (const auto& [key, text] : headers) {
        if (!equalsIgnoringCase(key, name))
            continue;
        if (value)
            value->append(", ").append(text);
        else
            value = text;
    }
    return value;
}

HttpResponseParser::Progress HttpResponseParser::feed(std::string_view bytes)
{
    // After complete or a failure, bytes are ignored and the same result comes back.
    if (_progress != Progress::pending)
        return _progress;
    // What earlier steps took goes now, once per feed, not once per chunk or line.
    _pending.erase(0, _taken);
    _taken = 0;
    _pending.append(bytes);
    // A step that neither takes bytes nor changes stage ends the loop, so one feed can carry a
    // whole answer through several stages.
    while (_progress == Progress::pending) {
        const std::size_t before = _taken;
        const Stage stage = _stage;
        _progress = _step();
        if (_taken == before && _stage == stage)
            break; // nothing more can be taken until more bytes arrive
    }
    return _progress;
}

// Only a body framed by the connection's end completes here; a close during the head, a chunk or a
// sized body is closedEarly.
HttpResponseParser::Progress HttpResponseParser::close()
{
    if (_progress != Progress::pending)
        return _progress;
    if (_stage == Stage::untilClose) {
        _stage = Stage::done;
        return _progress = Progress::complete;
    }
    return _fail(Progress::closedEarly);
}

// The bytes handed over stay counted in _bodyGivenUp, so later chunks and appends still meet the
// limit for the whole body.
std::string HttpResponseParser::takeBodyBytes()
{
    _bodyGivenUp += static_cast<std::int64_t>(_body.size());
    return std::exchange(_body, std::string());
}

// A failed parser holds no bytes; the failure becomes the result every later feed or close
// returns.
HttpResponseParser::Progress HttpResponseParser::_fail(Progress failure)
{
    _pending.clear();
    _taken = 0;
    _lineScanned = 0;
    _body.clear();
    return _progress = failure;
}

// Takes one line ending in LF (a CR before it is dropped) from the pending bytes. Lines count
// toward the head limit.
bool HttpResponseParser::_takeLine(std::string& line)
{
    const std::string_view unread = _unread();
    // Bytes already searched for the end of this line are not searched again.
    const auto end = unread.find('\n', _lineScanned);
    // Without an LF, all unread bytes count as scanned; _take sets the mark back to zero once
    // bytes are used.
    if (end == std::string_view::npos) {
        _lineScanned = unread.size();
        return false;
    }
    line.assign(unread.substr(0, end));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    _take(end + 1);
    // Status, header, chunk-size, chunk-end and trailer lines all count here; the count restarts
    // at each new head, after each chunk's data and at the trailers.
    _headBytes += end + 1;
    return true;
}

std::string_view HttpResponseParser::_unread() const { return std::string_view(_pending).substr(_taken); }

void HttpResponseParser::_take(std::size_t count)
{
    _taken += count;
    _lineScanned = 0;
}

HttpResponseParser::Progress HttpResponseParser::_step()
{
    switch (_stage) {
    case Stage::statusLine:
    case Stage::headers:
    case Stage::chunkSize:
    case Stage::chunkEnd:
    case Stage::trailers: {
        std::string line;
        if (!_takeLine(line)) {
            // A line with no LF yet that already passes the limit fails now instead of waiting for
            // bytes that may never end it.
            if (_headBytes + _unread().size() > maxHeadBytes)
                return _fail(Progress::tooLarge);
            return Progress::pending;
        }
        // A line that brings the count exactly to maxHeadBytes passes; one byte more fails.
        if (_headBytes > maxHeadBytes)
            return _fail(Progress::tooLarge);
        if (_stage == Stage::statusLine)
            return _statusLine(line);
        if (_stage == Stage::headers)
            return _headerLine(line);
        if (_stage == Stage::chunkEnd) {
            if (!line.empty())
                return _fail(Progress::malformed);
            _stage = Stage::chunkSize;
            return Progress::pending;
        }
        if (_stage == Stage::trailers) {
            if (!line.empty())
                return Progress::pending; // trailer fields are not used
            _stage = Stage::done;
            return Progress::complete;
        }
        const std::optional<std::int64_t> size = chunkSize(line);
        if (!size)
            return _fail(Progress::malformed);
        // A zero-size chunk is the last one; trailer lines follow until an empty line.
        if (*size == 0) {
            _headBytes = 0;
            _stage = Stage::trailers;
            return Progress::pending;
        }
        // Measured against what the limit still allows: with a limit of 100, 60 bytes taken out
        // and 30 held, a chunk of 11 fails, since only 10 remain.
        if (*size > _bodyLimit - _bodyGivenUp - static_cast<std::int64_t>(_body.size()))
            return _fail(Progress::tooLarge);
        _remaining = *size;
        _stage = Stage::chunkData;
        return Progress::pending;
    }
    case Stage::sizedBody:
    case Stage::chunkData: {
        const std::string_view unread = _unread();
        if (unread.empty())
            return Progress::pending;
        // Never past the current sized body or chunk: the bytes after it belong to the next stage.
        const auto take = static_cast<std::size_t>(std::min<std::int64_t>(_remaining, std::ssize(unread)));
        const Progress appended = _appendBody(unread.substr(0, take));
        // _appendBody has already cleared the buffers on failure, so nothing is taken.
        if (appended != Progress::pending)
            return appended;
        _take(take);
        _remaining -= static_cast<std::int64_t>(take);
        if (_remaining > 0)
            return Progress::pending;
        if (_stage == Stage::sizedBody) {
            _stage = Stage::done;
            return Progress::complete;
        }
        // Each chunk's data is followed by a CRLF, read as an empty line in chunkEnd.
        _headBytes = 0;
        _stage = Stage::chunkEnd;
        return Progress::pending;
    }
    case Stage::untilClose: {
        // Everything unread is body until close(); only the limit can end it earlier.
        const Progress appended = _appendBody(_unread());
        if (appended == Progress::pending)
            _take(_unread().size());
        return appended;
    }
    case Stage::done:
        return Progress::complete;
    }
    return Progress::pending;
}

HttpResponseParser::Progress HttpResponseParser::_statusLine(const std::string& line)
{
    // "HTTP/1.x SSS reason"; the reason may be empty or missing.
    if (line.size() < 12 || !line.starts_with("HTTP/1.") || line[8] != ' ')
        return _fail(Progress::malformed);
    // Index 7 is the minor version: "HTTP/1.1 200 OK" passes, "HTTP/1.2 200" fails here, "HTTP/2
    // 200" fails above.
    if (line[7] != '0' && line[7] != '1')
        return _fail(Progress::malformed);
    int status = 0;
    for (std::size_t i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return _fail(Progress::malformed);
        status = status * 10 + (line[i] - '0');
    }
    // The code must be at least 100 and the three digits followed by a blank or the end, so
    // "HTTP/1.1 2000" fails.
    if (status < 100 || (line.size() > 12 && line[12] != ' '))
        return _fail(Progress::malformed);
    _status = status;
    // Cleared for each status line, so the fields of a skipped interim answer do not mix into the
    // final one.
    _headers.clear();
    _stage = Stage::headers;
    return Progress::pending;
}

HttpResponseParser::Progress HttpResponseParser::_headerLine(const std::string& line)
{
    if (line.empty())
        return _headDone();
    const auto colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
        return _fail(Progress::malformed); // also a folded line, which starts with a blank
    const std::string_view name = std::string_view(line).substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), isHttpTokenChar))
        return _fail(Progress::malformed);
    // The name is kept as sent; only the value loses its outer blanks.
    _headers.emplace_back(std::string(name), std::string(trimBlanks(std::string_view(line).substr(colon + 1))));
    return Progress::pending;
}

HttpResponseParser::Progress HttpResponseParser::_headDone()
{
    // Interim answers (but 101, which ends the exchange) are skipped: the final answer follows.
    if (_status < 200 && _status != 101) {
        // A 100 or 103 head is dropped and parsing starts again at the next status line.
        _headBytes = 0;
        _stage = Stage::statusLine;
        return Progress::pending;
    }
    _headBytes = 0;
    // These answers end with their head: bodyless is set for a HEAD request, and 101, 204 and 304
    // carry no body.
    if (_bodyless || _status == 101 || _status == 204 || _status == 304) {
        _stage = Stage::done;
        return Progress::complete;
    }
    // Transfer-Encoding wins over any Content-Length.
    if (const std::optional<std::string> coding = header("Transfer-Encoding")) {
        // Only "chunked" alone is understood; a body framed any other way cannot be trusted.
        if (!equalsIgnoringCase(trimBlanks(*coding), "chunked"))
            return _fail(Progress::malformed);
        _stage = Stage::chunkSize;
        return Progress::pending;
    }
    if (const std::optional<std::string> lengths = header("Content-Length")) {
        // Several values (repeated headers or a list) must all be the same number.
        std::optional<std::int64_t> length;
        std::string_view rest = *lengths;
        while (true) {
            const auto comma = rest.find(',');
            // Each comma-separated value is read alone: "10, 10" gives 10, while "10, 12" and
            // "10," (an empty value) are malformed.
            const std::optional<std::int64_t> value = decimalLength(trimBlanks(rest.substr(0, comma)));
            if (!value || (length && *length != *value))
                return _fail(Progress::malformed);
            length = value;
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        // A declared length over the limit fails before any body byte is read.
        if (*length > _bodyLimit)
            return _fail(Progress::tooLarge);
        _remaining = *length;
        // At most 1 MiB is reserved up front, so a large declared length does not allocate before
        // its bytes arrive.
        _body.reserve(static_cast<std::size_t>(std::min<std::int64_t>(*length, 1 << 20)));
        _stage = _remaining == 0 ? Stage::done : Stage::sizedBody;
        return _remaining == 0 ? Progress::complete : Progress::pending;
    }
    // With no framing header, the body runs until the connection closes.
    _stage = Stage::untilClose;
    return Progress::pending;
}

HttpResponseParser::Progress HttpResponseParser::_appendBody(std::string_view bytes)
{
    if (static_cast<std::int64_t>(bytes.size()) > _bodyLimit - _bodyGivenUp - static_cast<std::int64_t>(_body.size()))
        return _fail(Progress::tooLarge);
    _body.append(bytes);
    return Progress::pending;
}

// ---- Content codings ----------------------------------------------------------------------------

struct ContentDecoder::Stream {
    // open records whether inflateInit2 succeeded, so inflateEnd runs only on a stream that zlib
    // set up.
    z_stream z{};
    bool open = false;
    ~Stream()
    {
        if (open)
            inflateEnd(&z);
    }
};

// Only a single coding of gzip, x-gzip or deflate, in any case; "gzip, br" or "identity" are not
// undone.
bool ContentDecoder::undoes(const std::optional<std::string>& encoding)
{
    if (!encoding)
        return false;
    const std::string_view coding = trimBlanks(*encoding);
    return equalsIgnoringCase(coding, "gzip") || equalsIgnoringCase(coding, "x-gzip")
           || equalsIgnoringCase(coding, "deflate");
}

ContentDecoder::ContentDecoder(const std::optional<std::string>& encoding, std::int64_t limit) : _limit(limit)
{
    // Other codings get no zlib stream: feed() then copies bytes through under the same limit.
    if (!undoes(encoding))
        return;
    _stream = std::make_unique<Stream>();
    // 15 + 32: a zlib or gzip header, found out from the data itself.
    _stream->open = inflateInit2(&_stream->z, 15 + 32) == Z_OK;
    // A failed zlib setup makes every later feed and finish report broken.
    if (!_stream->open)
        _result = Result::broken;
}

ContentDecoder::~ContentDecoder() = default;

ContentDecoder::Result ContentDecoder::feed(std::string_view bytes)
{
    // A failed decoder stays failed, and empty input does not count as the body having begun.
    if (_result != Result::ok || bytes.empty())
        return _result;
    _began = true;
    if (!_stream) {
        if (static_cast<std::int64_t>(_out.size() + bytes.size()) > _limit)
            return _result = Result::tooLarge;
        _out.append(bytes);
        return _result;
    }
    // Bytes after the end of the compressed stream are ignored.
    if (_ended)
        return _result;
    z_stream& z = _stream->z;
    char buffer[64 * 1024];
    while (!bytes.empty()) {
        // zlib counts input in uInt, so larger inputs go in pieces of at most that size.
        const std::size_t piece = std::min<std::size_t>(bytes.size(), std::numeric_limits<uInt>::max());
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = static_cast<uInt>(piece);
        while (z.avail_in > 0) {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            const int rc = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress was possible this call; it is handled below, not
            // as damage.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return _result = Result::broken;
            const std::size_t produced = sizeof buffer - z.avail_out;
            // Checked per 64 KiB of output, before it is kept, so the limit holds for the inflated
            // size.
            if (static_cast<std::int64_t>(_out.size() + produced) > _limit)
                return _result = Result::tooLarge;
            _out.append(buffer, produced);
            if (rc == Z_STREAM_END) {
                _ended = true;
                return _result;
            }
            if (rc == Z_BUF_ERROR && produced == 0)
                break; // nothing more can be done with these bytes
        }
        bytes.remove_prefix(piece);
    }
    return _result;
}

ContentDecoder::Result ContentDecoder::finish()
{
    // Nothing to finish for uncompressed data, a failed decoder, or a compressed body that never
    // got a byte.
    if (_result != Result::ok || !_stream || !_began)
        return _result;
    if (!_ended) {
        // What zlib still holds of the data it was given comes out now, or the data ended early.
        z_stream& z = _stream->z;
        char buffer[64 * 1024];
        for (;;) {
            z.next_in = nullptr;
            z.avail_in = 0;
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            const int rc = inflate(&z, Z_NO_FLUSH);
            const std::size_t produced = sizeof buffer - z.avail_out;
            if (static_cast<std::int64_t>(_out.size() + produced) > _limit)
                return _result = Result::tooLarge;
            _out.append(buffer, produced);
            if (rc == Z_STREAM_END) {
                _ended = true;
                break;
            }
            // Without its end marker, a stream that yields no more output was cut short and is
            // broken.
            if (rc != Z_OK || produced == 0)
                return _result = Result::broken;
        }
    }
    return _result;
}

std::optional<std::string> decodeContent(const std::optional<std::string>& encoding, std::string body,
                                         std::int64_t limit, bool& tooLarge)
{
    tooLarge = false;
    if (!ContentDecoder::undoes(encoding) || body.empty()) // no body (a 204, say) has nothing to undo
        return body;
    ContentDecoder decoder(encoding, limit);
    ContentDecoder::Result result = decoder.feed(body);
    if (result == ContentDecoder::Result::ok)
        result = decoder.finish();
    // Lets the caller tell an oversized body from a damaged one, as both give nullopt.
    tooLarge = result == ContentDecoder::Result::tooLarge;
    if (result != ContentDecoder::Result::ok)
        return std::nullopt;
    return decoder.takeOutput();
}

} // namespace kelbrook
