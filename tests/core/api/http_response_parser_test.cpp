// Reading an HTTP/1.1 answer from the bytes of a connection, delivered whole and one byte at a time.

#include "core/api/http_response_parser.h"

#include "support/compressed_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace kelbrook;
using kelbrook::test::compressedText;
using Progress = HttpResponseParser::Progress;

namespace {

// The outcome of one parse: the final progress, the status and the body.
struct Read {
    Progress progress;
    int status;
    std::string body;
};

// Feeds the bytes in slices of piece bytes, stops feeding once progress leaves pending, and then
// optionally signals end of input.
Read readAll(const std::string& bytes, std::size_t piece, std::int64_t limit, bool closeAtEnd)
{
    HttpResponseParser parser(limit);
    // Because feeding stops at the first non-pending state, bytes after a finished answer are
    // never fed in one-byte mode. In whole mode they arrive with the rest, as " and more" does in
    // the sized case.
    for (std::size_t at = 0; at < bytes.size() && parser.progress() == Progress::pending; at += piece)
        parser.feed(std::string_view(bytes).substr(at, piece));
    // close() marks the end of the connection. That lets an answer with no length complete, and it
    // reports closedEarly for a head, sized body or chunk still unfinished.
    const Progress progress = closeAtEnd ? parser.close() : parser.progress();
    return {progress, parser.status(), parser.body()};
}

} // namespace

TEST(HttpResponseParser, FramesTheBodyAndSkipsInterimAnswers)
{
    // Each case names its input bytes, whether the connection closes after them, and the expected
    // progress, status and body. A status of 0 means the status is not checked.
    const struct {
        const char* name;
        std::string bytes;
        bool closeAtEnd;
        Progress progress;
        int status;
        std::string body;
    } cases[] = {
        {"sized", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more", false, Progress::complete, 200,
         "hello"},
        {"sized, bare line feeds", "HTTP/1.1 201 Created\nContent-Length: 2\n\nok", false, Progress::complete, 201,
         "ok"},
        {"the same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\nContent-Length: 2\r\n\r\nok", false,
         Progress::complete, 200, "ok"},
        {"chunked with extensions and trailers",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n4;a=b\r\n{\"a\"\r\nA\r\n:123456789\r\n0\r\nX: y\r\n\r\n",
         false, Progress::complete, 200, "{\"a\":123456789"},
        {"until the connection closes", "HTTP/1.0 200 OK\r\n\r\nall of it", true, Progress::complete, 200, "all of it"},
        {"interim answers first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early\r\nLink: x\r\n\r\nHTTP/1.1 204 No\r\n\r\n", false,
         Progress::complete, 204, ""},
        {"304 has no body", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", false, Progress::complete, 304,
         ""},
        {"status without a reason", "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", false, Progress::complete, 200, ""},
        {"lengths that disagree", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok", false,
         Progress::malformed, 200, ""},
        {"a signed length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, Progress::malformed, 200, ""},
        {"a coding other than chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false,
         Progress::malformed, 200, ""},
        {"a bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, Progress::malformed,
         200, ""},
        {"a folded header", "HTTP/1.1 200 OK\r\nX-A: 1\r\n  2\r\n\r\n", false, Progress::malformed, 200, ""},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", false, Progress::malformed, 0, ""},
        {"a two-digit status", "HTTP/1.1 20 OK\r\n\r\n", false, Progress::malformed, 0, ""},
        {"closed in the head", "HTTP/1.1 200 OK\r\nContent-", true, Progress::closedEarly, 200, ""},
        {"closed in a sized body", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", true, Progress::closedEarly, 200,
         ""},
        {"closed in a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc", true,
         Progress::closedEarly, 200, ""},
        {"closed before the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", true,
         Progress::closedEarly, 200, ""},
        {"a length over the limit", "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\n", false, Progress::tooLarge, 200,
         ""},
        {"a chunk over the limit", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n11\r\n", false,
         Progress::tooLarge, 200, ""},
        {"chunks adding up over the limit",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n123456789\r\n9\r\n123456789\r\n", false,
         Progress::tooLarge, 200, ""},
        {"a body without a length over the limit", "HTTP/1.1 200 OK\r\n\r\n" + std::string(17, 'x'), false,
         Progress::tooLarge, 200, ""},
        {"a head over its limit", "HTTP/1.1 200 OK\r\nX: " + std::string(HttpResponseParser::maxHeadBytes, 'x'), false,
         Progress::tooLarge, 200, ""},
        {"endless interim answers",
         [] {
             // Repeats a 102 interim answer until the total passes maxHeadBytes. The case expects
             // pending with status 102 rather than tooLarge, so the head limit is not checked
             // against the sum of interim heads.
             std::string many;
             while (many.size() <= HttpResponseParser::maxHeadBytes)
                 many += "HTTP/1.1 102 Processing\r\n\r\n";
             return many;
         }(),
         false, Progress::pending, 102, ""},
    };
    for (const auto& c : cases) {
        // Each case runs twice, whole and one byte at a time, so the expected result must not
        // depend on where the input is split.
        for (const std::size_t piece : {c.bytes.size(), std::size_t{1}}) {
            // The body limit is 16. A length of 17, a chunk of hex 11 (17 bytes), two 9-byte
            // chunks (18) and 17 unsized bytes each exceed it. The piece guard keeps the step at
            // least one byte.
            const Read read = readAll(c.bytes, piece == 0 ? 1 : piece, 16, c.closeAtEnd);
            EXPECT_EQ(read.progress, c.progress) << c.name << ", pieces of " << piece;
            // Inputs that are not a valid status line leave the status unspecified, so it is not
            // compared.
            if (c.status != 0) {
                EXPECT_EQ(read.status, c.status) << c.name << ", pieces of " << piece;
            }
            EXPECT_EQ(read.body, c.body) << c.name << ", pieces of " << piece;
        }
    }
}

TEST(HttpResponseParser, UndoesTheContentCodingWithinTheLimit)
{
    // The tooLarge flag is shared by the calls below and checked only after each group.
    bool tooLarge = false;
    EXPECT_EQ(decodeContent(std::string("gzip"), compressedText("{\"data\":{}}"), 64, tooLarge), "{\"data\":{}}");
    // The coding name is matched without regard to case or surrounding spaces, and "x-gzip" counts
    // as gzip.
    EXPECT_EQ(decodeContent(std::string(" X-GZIP "), compressedText("ok"), 64, tooLarge), "ok");
    EXPECT_EQ(decodeContent(std::string("identity"), "plain", 64, tooLarge), "plain");
    // A coding other than gzip, such as br here, comes back as sent rather than failing.
    EXPECT_EQ(decodeContent(std::string("br"), "as sent", 64, tooLarge), "as sent");
    EXPECT_EQ(decodeContent(std::string("gzip"), "", 64, tooLarge), ""); // a 204 marked gzip
    EXPECT_FALSE(tooLarge);

    // Text that is not gzip gives no result and does not set tooLarge.
    EXPECT_EQ(decodeContent(std::string("gzip"), "not gzip at all", 64, tooLarge), std::nullopt);
    EXPECT_FALSE(tooLarge);
    const std::string whole = compressedText(std::string(100, 'x'));
    // Dropping the last 6 bytes cuts into the gzip trailer. The result is a failure that is not
    // counted as too large.
    EXPECT_EQ(decodeContent(std::string("gzip"), whole.substr(0, whole.size() - 6), 1000, tooLarge), std::nullopt);
    EXPECT_FALSE(tooLarge); // cut short

    // A small body that inflates far beyond the limit is stopped at the limit.
    const std::string bomb = compressedText(std::string(1 << 20, '\0'));
    EXPECT_LT(bomb.size(), 2000u);
    EXPECT_EQ(decodeContent(std::string("gzip"), bomb, 64 * 1024, tooLarge), std::nullopt);
    EXPECT_TRUE(tooLarge);
}
