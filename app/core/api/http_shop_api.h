#pragma once

#include "core/api/shop_api.h"

#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QObject;

namespace kelbrook {

// A response that cannot be turned into text: a body that is not valid in its charset, or a
// "Content-Type" header that is not a media type. Not the service's answer, so not an ApiException:
// callers treat it as any other unexpected failure.
class ResponseDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The optional parts of one request to the shop service.
struct ShopRequestOptions {
    std::optional<std::string> accessToken = {};    // "Authorization: Bearer <token>", wins over the session's
    std::optional<Json> body = {};                  // sent as UTF-8 JSON with "Content-Type: application/json"
    std::optional<std::string> idempotencyKey = {}; // "Idempotency-Key"
    std::optional<ShopSession> session = {};        // its token and "X-Company-Id"
    // Told the first objects of a successful list answer read from its start while a compressed
    // body is still being inflated (on the inflating thread).
    FirstObjects firstObjects = {};
    // Given the whole body of a successful compressed answer on the inflating thread, which reads it
    // there: the answer's body is then empty (see HttpRequest::readBody).
    std::function<void(const std::optional<std::string>& contentType, std::string body)> readBody = {};
};

// The shop service over HTTP/1.1, used on the thread that made the instance (the UI thread). Each call
// is one exchange on a connection of its own: the request is sent once and never again, whatever
// happens to the connection. Several calls may be in flight at once; nothing is kept between them.
// Redirects are not followed, and only a 2xx answer is a success. Destroying the instance ends the
// calls still in flight with ApiException 0.
class HttpShopApi : public ShopApi {
public:
    static constexpr std::chrono::milliseconds defaultHeadTimeout{20'000};
    static constexpr std::chrono::milliseconds defaultStallTimeout{20'000};
    static constexpr std::int64_t defaultBodyLimit = std::int64_t{256} * 1024 * 1024;

    // baseUrl: the service base address, e.g. "http://127.0.0.1:8000/api/v1".
    // headTimeout: how long a call waits for the response head (status line and headers) of the
    // final answer, whatever its status.
    // stallTimeout: once the head is in, the body has no overall limit, but the call ends as
    // unreachable when no byte of it has arrived for this long.
    // bodyLimit: the largest body read (also once decompressed); a larger one ends the call with
    // ApiException 500 without reading further.
    explicit HttpShopApi(std::string baseUrl = defaultServiceBaseUrl,
                         std::chrono::milliseconds headTimeout = defaultHeadTimeout,
                         std::chrono::milliseconds stallTimeout = defaultStallTimeout,
                         std::int64_t bodyLimit = defaultBodyLimit);
    ~HttpShopApi() override;

    HttpShopApi(const HttpShopApi&) = delete;
    HttpShopApi& operator=(const HttpShopApi&) = delete;

    const std::string& baseUrl() const { return _baseUrl; }

    QCoro::Task<ShopLogin> login(std::string identifier, std::string password) override;
    QCoro::Task<void> logout(std::string accessToken) override;
    QCoro::Task<JsonObjectList> getList(ShopSession session, std::string path) override;
    QCoro::Task<JsonObjectList> getListReading(ShopSession session, std::string path, ListReading reading) override;
    QCoro::Task<JsonObjectText> getObject(ShopSession session, std::string path) override;
    QCoro::Task<JsonObjectText> post(ShopSession session, std::string path, Json body,
                                     std::optional<std::string> idempotencyKey = std::nullopt) override;
    QCoro::Task<JsonObjectText> platformObject(std::string accessToken, std::string path) override;
    QCoro::Task<JsonObjectList> platformList(std::string accessToken, std::string path) override;
    void abortCalls() override;

    using RequestOptions = ShopRequestOptions;

    // One exchange: the decoded JSON value of a successful response (an empty object for 204 or an
    // empty body), ApiException for the service's failures and for an unreachable service.
    QCoro::Task<Json> _request(std::string method, std::string path, RequestOptions options = {});

    // The same exchange giving the successful response's decoded text (empty for 204 or an empty
    // body) instead of its JSON value.
    QCoro::Task<std::string> _requestText(std::string method, std::string path, RequestOptions options = {});

    // A successful answer's body as it came (its content coding undone), with its "Content-Type".
    struct AnswerBody {
        std::optional<std::string> contentType;
        std::string body;
    };
    // The same exchange giving the successful answer's body before it is decoded as text (empty
    // for 204): a list answer's reader checks the text as it reads it.
    QCoro::Task<AnswerBody> _requestBody(std::string method, std::string path, RequestOptions options = {});

    // The absolute address of a service path: the base address and the path joined by exactly one
    // "/"; nothing is encoded. std::invalid_argument when the result is not a valid URL.
    QUrl _uri(const std::string& path) const;

private:
    std::unique_ptr<QObject> _calls; // the exchanges in flight are its children
    std::string _baseUrl;
    std::chrono::milliseconds _headTimeout;
    std::chrono::milliseconds _stallTimeout;
    std::int64_t _bodyLimit;
};

// Decodes a response body by the charset its "Content-Type" names (the header's value, or nothing
// when the response has none): UTF-8 for application/json without a charset, the named UTF-8,
// ISO-8859-1 or US-ASCII (any registered name or alias, any case), otherwise ISO-8859-1. The result is
// UTF-8. ResponseDecodeError when the header is not a media type or the bytes are not valid.
std::string decodeResponseBody(const std::optional<std::string>& contentType, std::string_view body);

} // namespace kelbrook
