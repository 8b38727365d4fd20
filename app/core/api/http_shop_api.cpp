#include "core/api/http_shop_api.h"

#include "core/api/api_exception.h"
#include "core/api/background_work.h"
#include "core/api/http_response_parser.h"
#include "core/api/service_envelope.h"
#include "core/text/utf8_decode.h"

#include "detail/http_exchange.h"

#include <QPointer>

#include <array>
#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>

namespace kelbrook {

namespace {

// Answers smaller than this are read where they arrive: handing them to another thread would cost
// more than reading them.
constexpr std::size_t kReadInPlaceBytes = 64 * 1024;

// Runs work on an answer of `bytes` bytes: away from the window's thread when the answer is large,
// so that the window goes on drawing meanwhile, else at once.
QCoro::Task<void> readOffTheWindow(std::size_t bytes, std::function<void()> work)
{
    if (bytes < kReadInPlaceBytes) {
        work();
        co_return;
    }
    auto running = runInBackground(std::move(work));
    co_await running;
}

// The object of an object answer's text, in compact text: ApiException 500 when the answer has no
// "data" object and one is `required`, else the empty object for one without.
QCoro::Task<JsonObjectText> readObjectAnswer(std::string text, bool required)
{
    const std::size_t bytes = text.size();
    auto object = std::make_shared<JsonObjectText>();
    auto reading = readOffTheWindow(bytes, [object, text = std::move(text), required] {
        *object = required ? readDataObjectText(text) : readDataObjectTextIfAny(text);
    });
    co_await reading;
    JsonObjectText result = std::move(*object);
    co_return result;
}

// ---- Media types and charsets -------------------------------------------------------------------

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string asciiLower(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

struct MediaType {
    std::string type;                   // lower case
    std::string subtype;                // lower case
    std::optional<std::string> charset; // as written (quotes removed)
};

[[noreturn]] void invalidMediaType()
{
    throw ResponseDecodeError("The response carries a Content-Type header that is not a media type.");
}

// Parses `type "/" subtype *( OWS ";" OWS [ name "=" ( token / quoted-string ) ] )`. Empty parameter
// slots (as in "application/json;") are tolerated; anything else that breaks the form is rejected.
MediaType parseMediaType(std::string_view text)
{
    std::size_t pos = 0;
    const auto skipBlanks = [&] {
        while (pos < text.size() && isBlank(text[pos]))
            ++pos;
    };
    const auto token = [&] {
        const std::size_t start = pos;
        while (pos < text.size() && isHttpTokenChar(text[pos]))
            ++pos;
        return text.substr(start, pos - start);
    };

    MediaType media;
    skipBlanks();
    const std::string_view type = token();
    if (type.empty() || pos >= text.size() || text[pos] != '/')
        invalidMediaType();
    ++pos;
    const std::string_view subtype = token();
    if (subtype.empty())
        invalidMediaType();
    media.type = asciiLower(type);
    media.subtype = asciiLower(subtype);

    skipBlanks();
    while (pos < text.size()) {
        if (text[pos] != ';')
            invalidMediaType();
        ++pos;
        skipBlanks();
        if (pos >= text.size() || text[pos] == ';')
            continue;
        const std::string_view name = token();
        if (name.empty() || pos >= text.size() || text[pos] != '=')
            invalidMediaType();
        ++pos;
        std::string value;
        if (pos < text.size() && text[pos] == '"') {
            ++pos;
            bool closed = false;
            while (pos < text.size()) {
                const char c = text[pos++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (pos >= text.size())
                        break;
                    value += text[pos++];
                } else {
                    value += c;
                }
            }
            if (!closed)
                invalidMediaType();
        } else {
            // A token; also any other visible character but the separators, as some senders leave
            // values such as "ISO_8859-1:1987" unquoted.
            const std::size_t start = pos;
            while (pos < text.size() && text[pos] > ' ' && text[pos] < 0x7F && text[pos] != ';' && text[pos] != '"'
                   && text[pos] != ',' && text[pos] != '\\')
                ++pos;
            value = std::string(text.substr(start, pos - start));
            if (value.empty())
                invalidMediaType();
        }
        if (asciiLower(name) == "charset" && !media.charset)
            media.charset = std::move(value);
        skipBlanks();
    }
    return media;
}

enum class Charset { utf8, latin1, ascii };

ResponseDecodeError notUtf8() { return ResponseDecodeError("The response body is not valid UTF-8."); }

// The registered names and aliases of the three charsets the client reads.
std::optional<Charset> charsetNamed(std::string_view name)
{
    static constexpr std::array<std::pair<std::string_view, Charset>, 21> names{{
        {"utf-8", Charset::utf8},           {"csutf8", Charset::utf8},
        {"iso-8859-1", Charset::latin1},    {"iso_8859-1:1987", Charset::latin1},
        {"iso-ir-100", Charset::latin1},    {"iso_8859-1", Charset::latin1},
        {"latin1", Charset::latin1},        {"l1", Charset::latin1},
        {"ibm819", Charset::latin1},        {"cp819", Charset::latin1},
        {"csisolatin1", Charset::latin1},   {"us-ascii", Charset::ascii},
        {"iso-ir-6", Charset::ascii},       {"ansi_x3.4-1968", Charset::ascii},
        {"ansi_x3.4-1986", Charset::ascii}, {"iso_646.irv:1991", Charset::ascii},
        {"iso646-us", Charset::ascii},      {"us", Charset::ascii},
        {"ibm367", Charset::ascii},         {"cp367", Charset::ascii},
        {"csascii", Charset::ascii},
    }};
    const std::string lowered = asciiLower(name);
    for (const auto& [known, charset] : names) {
        if (lowered == known)
            return charset;
    }
    return std::nullopt;
}

std::string latin1ToUtf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// The charset a body of this "Content-Type" is read in.
Charset bodyCharset(const std::optional<std::string>& contentType)
{
    if (!contentType)
        return Charset::latin1;
    const MediaType media = parseMediaType(*contentType);
    if (!media.charset)
        return media.type == "application" && media.subtype == "json" ? Charset::utf8 : Charset::latin1;
    return charsetNamed(*media.charset).value_or(Charset::latin1);
}

// ---- Headers ----------------------------------------------------------------------------------

// A header value must not be able to end its header line early.
QByteArray headerValue(std::string_view value, const char* name)
{
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw std::invalid_argument(std::string("The ") + name + " header value holds a line break or NUL.");
    return QByteArray(value.data(), static_cast<qsizetype>(value.size()));
}

// Sets a header, replacing an earlier one of the same name.
void setHeader(http_detail::HttpRequest& request, const QByteArray& name, QByteArray value)
{
    for (auto& [key, existing] : request.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            existing = std::move(value);
            return;
        }
    }
    request.headers.emplace_back(name, std::move(value));
}

// Waits for an exchange to end. The call resumes directly from the exchange's signal (not through
// the event loop), so that an exchange ended by the client's destructor resumes its call before it
// is deleted.
class ExchangeEnd {
public:
    explicit ExchangeEnd(http_detail::HttpExchange* exchange) : _exchange(exchange) {}
    ExchangeEnd(ExchangeEnd&&) = default; // awaited by value; only ever moved before it suspends
    ExchangeEnd& operator=(ExchangeEnd&&) = delete;
    ~ExchangeEnd() { QObject::disconnect(_connection); }

    bool await_ready() const { return _exchange->outcome() != http_detail::HttpExchange::Outcome::pending; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        _connection = QObject::connect(_exchange, &http_detail::HttpExchange::finished, _exchange, [this, waiting] {
            QObject::disconnect(_connection);
            waiting.resume();
        });
    }
    void await_resume() const {}

private:
    http_detail::HttpExchange* _exchange;
    QMetaObject::Connection _connection;
};

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

std::string decodeResponseBody(const std::optional<std::string>& contentType, std::string_view body)
{
    switch (bodyCharset(contentType)) {
    case Charset::utf8:
        if (!isValidUtf8(body))
            throw notUtf8();
        return std::string(body);
    case Charset::ascii:
        for (const char c : body) {
            if (static_cast<unsigned char>(c) > 127)
                throw ResponseDecodeError("The response body is not valid US-ASCII.");
        }
        return std::string(body);
    case Charset::latin1:
        break;
    }
    return latin1ToUtf8(body);
}

namespace {

// Whether a body of this "Content-Type" is read as UTF-8 (ResponseDecodeError when the header is not
// a media type).
bool readsAsUtf8(const std::optional<std::string>& contentType) { return bodyCharset(contentType) == Charset::utf8; }

// The objects of a list answer's body, which the list keeps (an empty answer has no "data" either).
// A UTF-8 body is checked by the reader's own pass over it, not by one of its own before: the reader
// takes only valid UTF-8, and what it refuses is told apart afterwards. A reader stops at a NUL byte
// after the value, so the bytes from there are checked here.
JsonObjectList readListBody(const std::optional<std::string>& contentType, std::string body,
                            const FirstObjects& firstObjects)
{
    if (!readsAsUtf8(contentType))
        return readDataListTextInPlace(decodeResponseBody(contentType, body), firstObjects);
    const std::size_t nul = body.find('\0');
    if (nul != std::string::npos && !isValidUtf8(std::string_view(body).substr(nul)))
        throw notUtf8();
    std::optional<JsonObjectList> objects = readDataArrayObjectsInPlace(std::move(body), firstObjects);
    if (objects)
        return std::move(*objects);
    // Refused: a body that is not UTF-8 is told as such, as it was before anything read it.
    if (!isValidUtf8(body))
        throw notUtf8();
    throw ApiException::unexpected();
}

// How much of the start of a compressed list answer is read for its first objects, at most.
constexpr std::size_t kFirstObjectsStartBytes = 256 * 1024;

// What is told the start of a compressed list answer while the rest is inflated: its first objects,
// read from the first kFirstObjectsStartBytes at most.
std::function<bool(const std::optional<std::string>&, std::string_view)> firstObjectsFromTheStart(FirstObjects tell)
{
    return [tell = std::move(tell)](const std::optional<std::string>& contentType, std::string_view body) {
        try {
            if (!readsAsUtf8(contentType))
                return true; // read as other text once it is all in
        } catch (const ResponseDecodeError&) {
            return true;
        }
        const std::string_view start = body.substr(0, kFirstObjectsStartBytes);
        return tellFirstDataObjects(start, tell) || body.size() >= kFirstObjectsStartBytes;
    };
}

// The same off the window's thread when the body is large, telling whenRead the list there.
// firstObjects is told the first objects only of a body read away from the window's thread: a short
// one is read at once anyway.
QCoro::Task<JsonObjectList> readListAnswer(HttpShopApi::AnswerBody answer, ListReading reading = {})
{
    const std::size_t bytes = answer.body.size();
    if (bytes < kReadInPlaceBytes)
        reading.firstObjects = nullptr;
    auto objects = std::make_shared<JsonObjectList>();
    auto work = [objects, answer = std::move(answer), reading = std::move(reading)]() mutable {
        *objects = readListBody(answer.contentType, std::move(answer.body), reading.firstObjects);
        if (reading.whenRead)
            reading.whenRead(*objects);
    };
    auto running = readOffTheWindow(bytes, std::move(work));
    co_await running;
    JsonObjectList result = std::move(*objects);
    co_return result;
}

// A list answer read by the task that inflated its body: its objects or its failure, kept until the
// call resumes.
struct InflatedListRead {
    bool read = false;
    std::optional<JsonObjectList> objects;
    std::exception_ptr failure;
};

// What reads a compressed list answer's whole body where it was inflated, as readListAnswer would.
std::function<void(const std::optional<std::string>&, std::string)>
readerOfInflatedList(std::shared_ptr<InflatedListRead> outcome, ListReading reading)
{
    return [outcome = std::move(outcome), reading = std::move(reading)](const std::optional<std::string>& contentType,
                                                                        std::string body) {
        outcome->read = true;
        try {
            outcome->objects = readListBody(contentType, std::move(body), reading.firstObjects);
            if (reading.whenRead)
                reading.whenRead(*outcome->objects);
        } catch (...) {
            outcome->failure = std::current_exception();
        }
    };
}

} // namespace

HttpShopApi::HttpShopApi(std::string baseUrl, std::chrono::milliseconds headTimeout,
                         std::chrono::milliseconds stallTimeout, std::int64_t bodyLimit)
    : _calls(std::make_unique<QObject>()), _baseUrl(std::move(baseUrl)), _headTimeout(headTimeout),
      _stallTimeout(stallTimeout), _bodyLimit(bodyLimit)
{}

HttpShopApi::~HttpShopApi()
{
    // Calls still in flight end now, as unreachable, rather than waiting forever on an exchange that
    // is about to be deleted. What they resume into must not need this instance any more.
    abortCalls();
}

void HttpShopApi::abortCalls()
{
    const auto pending = _calls->findChildren<http_detail::HttpExchange*>(Qt::FindDirectChildrenOnly);
    for (const QPointer<http_detail::HttpExchange> exchange : pending) {
        if (exchange)
            exchange->abort();
    }
}

QUrl HttpShopApi::_uri(const std::string& path) const
{
    std::string_view base(_baseUrl);
    if (base.ends_with('/'))
        base.remove_suffix(1);
    std::string_view rest(path);
    if (rest.starts_with('/'))
        rest.remove_prefix(1);
    std::string joined;
    joined.reserve(base.size() + 1 + rest.size());
    joined.append(base).append("/").append(rest);

    QUrl url(QString::fromStdString(joined), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw std::invalid_argument("The service path does not form a valid address.");
    return url;
}

QCoro::Task<Json> HttpShopApi::_request(std::string method, std::string path, RequestOptions options)
{
    auto pending = _requestText(std::move(method), std::move(path), std::move(options));
    std::string text = co_await pending;
    if (text.empty())
        co_return Json::object();
    const std::size_t bytes = text.size();
    auto value = std::make_shared<Json>();
    auto reading = readOffTheWindow(bytes, [value, text = std::move(text)] { *value = parseServiceJson(text); });
    co_await reading;
    if (value->is_discarded())
        throw ApiException::unexpected();
    Json result = std::move(*value);
    co_return result;
}

QCoro::Task<std::string> HttpShopApi::_requestText(std::string method, std::string path, RequestOptions options)
{
    auto pending = _requestBody(std::move(method), std::move(path), std::move(options));
    AnswerBody answer = co_await pending;
    auto text = std::make_shared<std::string>();
    auto reading = readOffTheWindow(answer.body.size(), [text, answer = std::move(answer)] {
        *text = decodeResponseBody(answer.contentType, answer.body);
    });
    co_await reading;
    std::string result = std::move(*text);
    co_return result;
}

QCoro::Task<HttpShopApi::AnswerBody> HttpShopApi::_requestBody(std::string method, std::string path,
                                                               RequestOptions options)
{
    http_detail::HttpRequest request;
    request.url = _uri(path);
    request.method = QByteArray::fromStdString(method);

    // In this order; a later entry of the same name replaces an earlier one.
    setHeader(request, "Accept", "application/json");
    if (options.body)
        setHeader(request, "Content-Type", "application/json");
    if (options.session) {
        setHeader(request, "Authorization", "Bearer " + headerValue(options.session->accessToken, "Authorization"));
        setHeader(request, "X-Company-Id", headerValue(options.session->companyId, "X-Company-Id"));
    }
    if (options.accessToken)
        setHeader(request, "Authorization", "Bearer " + headerValue(*options.accessToken, "Authorization"));
    if (options.idempotencyKey)
        setHeader(request, "Idempotency-Key", headerValue(*options.idempotencyKey, "Idempotency-Key"));
    if (options.firstObjects)
        request.peekBody = firstObjectsFromTheStart(std::move(options.firstObjects));
    request.readBody = std::move(options.readBody);

    if (options.body) {
        const std::string text = options.body->dump(); // throws on text that is not UTF-8
        request.body = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    } else if (method != "GET" && method != "HEAD") {
        // A request without a body carries no body bytes. A POST says so with "Content-Length: 0": a
        // server may otherwise wait for a body until the connection closes.
        request.body = QByteArray();
    }

    const http_detail::HttpLimits limits{_headTimeout, _stallTimeout, _bodyLimit};
    std::unique_ptr<http_detail::HttpExchange, DeleteLater> exchange(
        new http_detail::HttpExchange(std::move(request), limits, _calls.get()));
    exchange->start();
    ExchangeEnd ended(exchange.get());
    co_await std::move(ended);

    switch (exchange->outcome()) {
    case http_detail::HttpExchange::Outcome::answered:
        break;
    case http_detail::HttpExchange::Outcome::unexpected:
        throw ApiException::unexpected();
    case http_detail::HttpExchange::Outcome::pending:
    case http_detail::HttpExchange::Outcome::unreachable:
        throw ApiException::unreachable();
    }
    http_detail::HttpAnswer answer = exchange->takeAnswer();
    const int status = answer.status;

    // Redirects are not followed and interim answers are not results: only 2xx is a success.
    if (status < 400 && (status < 200 || status > 299))
        throw ApiException(status, ApiException::unexpectedText);
    if (status == 204)
        co_return AnswerBody{};
    AnswerBody body{answer.header("Content-Type"), std::move(answer.body)};
    if (status < 400)
        co_return body;
    // The message of a failure.
    auto message = std::make_shared<std::string>();
    auto reading = readOffTheWindow(body.body.size(), [message, body = std::move(body)] {
        *message = readApiMessage(decodeResponseBody(body.contentType, body.body));
    });
    co_await reading;
    throw ApiException(status, *message);
}

// Each operation makes its request in a statement of its own and only then awaits it: temporaries
// inside a co_await expression are not reliably destroyed by every compiler in use.

QCoro::Task<ShopLogin> HttpShopApi::login(std::string identifier, std::string password)
{
    RequestOptions options;
    options.body = Json::object();
    (*options.body)["identifier"] = std::move(identifier);
    (*options.body)["password"] = std::move(password);
    auto pending = _request("POST", "/auth/login", std::move(options));
    Json response = co_await pending;
    co_return ShopLogin::parse(readDataObject(std::move(response)));
}

QCoro::Task<void> HttpShopApi::logout(std::string accessToken)
{
    RequestOptions options;
    options.accessToken = std::move(accessToken);
    auto pending = _request("POST", "/auth/logout", std::move(options));
    co_await pending;
}

QCoro::Task<JsonObjectList> HttpShopApi::getList(ShopSession session, std::string path)
{
    auto loading = getListTellingFirst(std::move(session), std::move(path), {});
    JsonObjectList objects = co_await loading;
    co_return objects;
}

QCoro::Task<JsonObjectList> HttpShopApi::getListReading(ShopSession session, std::string path, ListReading reading)
{
    // Told once, by whichever reading comes to the first objects first: the start of a compressed
    // answer while it is inflated, or the answer read whole.
    if (reading.firstObjects) {
        reading.firstObjects = [tell = std::move(reading.firstObjects),
                                told = std::make_shared<std::atomic<bool>>(false)](JsonObjectList objects) {
            if (!told->exchange(true))
                tell(std::move(objects));
        };
    }
    // A compressed answer is read, and told, by the task that inflated it, in the same job.
    auto inflated = std::make_shared<InflatedListRead>();
    RequestOptions options;
    options.session = std::move(session);
    options.firstObjects = reading.firstObjects;
    options.readBody = readerOfInflatedList(inflated, reading);
    auto pending = _requestBody("GET", std::move(path), std::move(options));
    AnswerBody answer = co_await pending;
    if (inflated->read) {
        if (inflated->failure)
            std::rethrow_exception(inflated->failure);
        JsonObjectList objects = std::move(*inflated->objects);
        co_return objects;
    }
    auto listing = readListAnswer(std::move(answer), std::move(reading));
    JsonObjectList objects = co_await listing;
    co_return objects;
}

QCoro::Task<JsonObjectText> HttpShopApi::getObject(ShopSession session, std::string path)
{
    RequestOptions options;
    options.session = std::move(session);
    auto pending = _requestText("GET", std::move(path), std::move(options));
    std::string text = co_await pending;
    auto reading = readObjectAnswer(std::move(text), true);
    JsonObjectText object = co_await reading;
    co_return object;
}

QCoro::Task<JsonObjectText> HttpShopApi::post(ShopSession session, std::string path, Json body,
                                              std::optional<std::string> idempotencyKey)
{
    RequestOptions options;
    options.body = std::move(body);
    options.idempotencyKey = std::move(idempotencyKey);
    options.session = std::move(session);
    auto pending = _requestText("POST", std::move(path), std::move(options));
    std::string text = co_await pending;
    auto reading = readObjectAnswer(std::move(text), false);
    JsonObjectText object = co_await reading;
    co_return object;
}

QCoro::Task<JsonObjectText> HttpShopApi::platformObject(std::string accessToken, std::string path)
{
    RequestOptions options;
    options.accessToken = std::move(accessToken);
    auto pending = _requestText("GET", std::move(path), std::move(options));
    std::string text = co_await pending;
    auto reading = readObjectAnswer(std::move(text), true);
    JsonObjectText object = co_await reading;
    co_return object;
}

QCoro::Task<JsonObjectList> HttpShopApi::platformList(std::string accessToken, std::string path)
{
    RequestOptions options;
    options.accessToken = std::move(accessToken);
    auto pending = _requestBody("GET", std::move(path), std::move(options));
    AnswerBody answer = co_await pending;
    auto reading = readListAnswer(std::move(answer));
    JsonObjectList objects = co_await reading;
    co_return objects;
}

} // namespace kelbrook
