#pragma once

// Reading one HTTP/1.1 answer from the bytes of its connection, as they arrive: the status line and
// headers of the final answer (interim 1xx answers are skipped), then the body framed by
// Transfer-Encoding: chunked, by Content-Length, or by the end of the connection. Nothing here
// touches a socket, so every byte sequence can be tried on it directly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelbrook {

// Whether a character may stand in an HTTP token (a header name, a media type's parts).
bool isHttpTokenChar(char c);

// The value of a header among these (name compared without regard to case); several of the same
// name are joined with ", ". Nothing when there is none.
std::optional<std::string> findHeader(const std::vector<std::pair<std::string, std::string>>& headers,
                                      std::string_view name);

class HttpResponseParser {
public:
    enum class Progress {
        pending,     // more bytes are needed
        complete,    // the whole answer is in; later bytes are ignored
        malformed,   // not an HTTP/1.x answer, or one whose framing cannot be trusted
        tooLarge,    // the body (or the head) is larger than allowed
        closedEarly, // the connection ended before the answer did
    };

    // The largest head (status line and headers, also of interim answers) that is read.
    static constexpr std::size_t maxHeadBytes = 64 * 1024;

    // bodyLimit: the largest body accepted. bodyless: the request was HEAD (the answer has no body).
    explicit HttpResponseParser(std::int64_t bodyLimit, bool bodyless = false);

    // Takes the next bytes of the connection.
    Progress feed(std::string_view bytes);
    // The connection has ended: a body read up to the end of the connection is complete now.
    Progress close();

    Progress progress() const { return _progress; }
    // Whether the head of the final answer has been read (its status and headers are known).
    bool headRead() const { return _stage > Stage::headers; }
    int status() const { return _status; }
    const std::vector<std::pair<std::string, std::string>>& headers() const { return _headers; }
    // The value of a header (name compared without regard to case); several are joined with ", ".
    std::optional<std::string> header(std::string_view name) const { return findHeader(_headers, name); }
    // The body as it came (still content-encoded); complete only once progress() is complete.
    const std::string& body() const { return _body; }
    std::string takeBody() { return std::move(_body); }
    // The body bytes read since the last call, given up: a body passed on as it arrives. They still
    // count toward the body's limit.
    std::string takeBodyBytes();

private:
    enum class Stage { statusLine, headers, sizedBody, chunkSize, chunkData, chunkEnd, trailers, untilClose, done };

    Progress _step();
    bool _takeLine(std::string& line);
    Progress _statusLine(const std::string& line);
    Progress _headerLine(const std::string& line);
    Progress _headDone();
    Progress _appendBody(std::string_view bytes);
    Progress _fail(Progress failure);
    std::string_view _unread() const;
    void _take(std::size_t count);

    std::int64_t _bodyLimit;
    bool _bodyless;
    Stage _stage = Stage::statusLine;
    Progress _progress = Progress::pending;
    std::string _pending; // bytes received; those before _taken have been taken
    std::size_t _taken = 0;
    std::size_t _lineScanned = 0; // of the unread bytes, searched for a line end without finding one
    std::size_t _headBytes = 0;   // of the head being read
    std::int64_t _remaining = 0;  // of the sized body or the current chunk
    int _status = 0;
    std::vector<std::pair<std::string, std::string>> _headers;
    std::string _body;
    std::int64_t _bodyGivenUp = 0; // bytes of the body already taken by takeBodyBytes()
};

// Undoes a body's Content-Encoding piece by piece, as the body comes in: "gzip", "x-gzip" and
// "deflate" are inflated; "identity", no header and any other coding pass the bytes as they are.
// Bytes after the end of a compressed stream are ignored.
class ContentDecoder {
public:
    enum class Result { ok, broken, tooLarge };

    // limit: the largest decoded body.
    ContentDecoder(const std::optional<std::string>& encoding, std::int64_t limit);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // Whether the coding is one that is undone (the bytes are not passed as they are).
    static bool undoes(const std::optional<std::string>& encoding);

    // The next bytes of the body. Once a result is not ok, later bytes are ignored.
    Result feed(std::string_view bytes);
    // The body has ended: broken when a compressed stream that began has not ended.
    Result finish();
    std::string takeOutput() { return std::move(_out); }
    // What has been decoded so far.
    std::string_view output() const { return _out; }

private:
    struct Stream;
    std::unique_ptr<Stream> _stream; // null when the bytes pass as they are
    std::int64_t _limit;
    std::string _out;
    bool _began = false;
    bool _ended = false;
    Result _result = Result::ok;
};

// The body with its Content-Encoding undone: "gzip", "x-gzip" and "deflate" are inflated, "identity"
// or no header leave it as it is, as does any other coding and an empty body. std::nullopt when the compressed data is
// broken; tooLarge is set (and std::nullopt given) when the inflated body would exceed the limit.
std::optional<std::string> decodeContent(const std::optional<std::string>& encoding, std::string body,
                                         std::int64_t limit, bool& tooLarge);

} // namespace kelbrook
