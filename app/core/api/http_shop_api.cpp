#include "core/api/http_shop_api.h"

#include "core/api/api_exception.h"
#include "core/text/utf8_decode.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <array>
#include <string_view>

namespace kelbrook {

namespace {

// ---- Media types and charsets -------------------------------------------------------------------

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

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
        while (pos < text.size() && isTokenChar(text[pos]))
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

// ---- Headers and replies ------------------------------------------------------------------------

// A header value must not be able to end its header line early.
QByteArray headerValue(std::string_view value, const char* name)
{
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw std::invalid_argument(std::string("The ") + name + " header value holds a line break or NUL.");
    return QByteArray(value.data(), static_cast<qsizetype>(value.size()));
}

// The errors that QNetworkReply derives from an HTTP status of 400 or more; every other error means the
// exchange itself failed (refused, reset, closed early, timed out, unreadable response).
bool isStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

std::string decodeResponseBody(const std::optional<std::string>& contentType, std::string_view body)
{
    Charset charset = Charset::latin1;
    if (contentType) {
        const MediaType media = parseMediaType(*contentType);
        if (!media.charset) {
            if (media.type == "application" && media.subtype == "json")
                charset = Charset::utf8;
        } else if (const auto named = charsetNamed(*media.charset)) {
            charset = *named;
        }
    }

    switch (charset) {
    case Charset::utf8:
        if (!isValidUtf8(body))
            throw ResponseDecodeError("The response body is not valid UTF-8.");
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

HttpShopApi::HttpShopApi(std::string baseUrl, std::chrono::milliseconds headTimeout)
    : _client(std::make_unique<QNetworkAccessManager>()), _baseUrl(std::move(baseUrl)), _headTimeout(headTimeout)
{
    // Redirects are not followed (a 3xx is an answer like any other, and the token never travels to
    // another address); no cookies are kept or sent; nothing is cached.
    _client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpShopApi::~HttpShopApi()
{
    // Calls still in flight end now, as unreachable, rather than waiting forever on a reply that the
    // manager is about to delete. What they resume into must not need this instance any more.
    const auto pending = _client->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
    for (const QPointer<QNetworkReply> reply : pending) {
        if (reply && reply->isRunning())
            reply->abort();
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
    QNetworkRequest request(_uri(path));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    // In this order; a later entry of the same name replaces an earlier one.
    request.setRawHeader("Accept", "application/json");
    if (options.body)
        request.setRawHeader("Content-Type", "application/json");
    if (options.session) {
        request.setRawHeader("Authorization", "Bearer " + headerValue(options.session->accessToken, "Authorization"));
        request.setRawHeader("X-Company-Id", headerValue(options.session->companyId, "X-Company-Id"));
    }
    if (options.accessToken)
        request.setRawHeader("Authorization", "Bearer " + headerValue(*options.accessToken, "Authorization"));
    if (options.idempotencyKey)
        request.setRawHeader("Idempotency-Key", headerValue(*options.idempotencyKey, "Idempotency-Key"));

    // A request without a body carries no body bytes. A POST says so with "Content-Length: 0": a
    // server may otherwise wait for a body until the connection closes.
    if (!options.body && method != "GET" && method != "HEAD")
        request.setHeader(QNetworkRequest::ContentLengthHeader, 0);

    QByteArray payload;
    if (options.body) {
        const std::string text = options.body->dump(); // throws on text that is not UTF-8
        payload = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    }

    const QByteArray verb = QByteArray::fromStdString(method);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(options.body ? _client->sendCustomRequest(request, verb, payload)
                                                                   : _client->sendCustomRequest(request, verb));

    // The wait for the head is limited; the body that follows is not. The timer belongs to the reply,
    // so it is gone with it and never fires into a finished call.
    auto* headTimer = new QTimer(reply.get());
    headTimer->setSingleShot(true);
    headTimer->setTimerType(Qt::PreciseTimer);
    QNetworkReply* const rawReply = reply.get();
    QObject::connect(headTimer, &QTimer::timeout, rawReply, [rawReply] { rawReply->abort(); });
    QObject::connect(rawReply, &QNetworkReply::metaDataChanged, headTimer, &QTimer::stop);
    // How much of the announced body came in. A connection that breaks off mid-body is not always
    // reported as an error by the reply (after an internal resend it may finish "successfully"), so
    // the counts are checked as well.
    qint64 received = 0;
    qint64 announced = -1;
    QObject::connect(rawReply, &QNetworkReply::downloadProgress, headTimer,
                     [&received, &announced](qint64 bytes, qint64 total) {
                         received = bytes;
                         announced = total;
                     });
    headTimer->start(_headTimeout);

    co_await rawReply;
    headTimer->stop();
    QObject::disconnect(rawReply, nullptr, headTimer, nullptr);

    const QVariant statusAttribute = rawReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = rawReply->error();
    if (!statusAttribute.isValid() || (error != QNetworkReply::NoError && !isStatusError(error)))
        throw ApiException::unreachable();
    const int status = statusAttribute.toInt();
    if (error != QNetworkReply::NoError && status < 400)
        throw ApiException::unreachable();

    if (status == 204)
        co_return Json::object();

    const QByteArray bytes = rawReply->readAll();
    if (announced >= 0 && received < announced)
        throw ApiException::unreachable(); // closed early
    if (!rawReply->hasRawHeader("Content-Encoding")) {
        bool known = false;
        const qint64 length = rawReply->rawHeader("Content-Length").trimmed().toLongLong(&known);
        if (known && bytes.size() < length)
            throw ApiException::unreachable(); // closed early
    }

    std::optional<std::string> contentType;
    if (rawReply->hasRawHeader("Content-Type"))
        contentType = rawReply->rawHeader("Content-Type").toStdString();
    const std::string text =
        decodeResponseBody(contentType, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));

    if (status >= 400)
        throw ApiException(status, readApiMessage(text));
    if (text.empty())
        co_return Json::object();
    Json value = parseServiceJson(text);
    if (value.is_discarded())
        throw ApiException::unexpected();
    co_return value;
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

QCoro::Task<std::vector<Json>> HttpShopApi::getList(ShopSession session, std::string path)
{
    RequestOptions options;
    options.session = std::move(session);
    auto pending = _request("GET", std::move(path), std::move(options));
    Json response = co_await pending;
    co_return readDataList(std::move(response));
}

QCoro::Task<Json> HttpShopApi::getObject(ShopSession session, std::string path)
{
    RequestOptions options;
    options.session = std::move(session);
    auto pending = _request("GET", std::move(path), std::move(options));
    Json response = co_await pending;
    co_return readDataObject(std::move(response));
}

QCoro::Task<Json> HttpShopApi::post(ShopSession session, std::string path, Json body,
                                    std::optional<std::string> idempotencyKey)
{
    RequestOptions options;
    options.body = std::move(body);
    options.idempotencyKey = std::move(idempotencyKey);
    options.session = std::move(session);
    auto pending = _request("POST", std::move(path), std::move(options));
    Json response = co_await pending;
    if (response.is_object()) {
        const auto data = response.find("data");
        if (data != response.end() && data->is_object())
            co_return readDataObject(std::move(response));
    }
    co_return Json::object();
}

QCoro::Task<Json> HttpShopApi::platformObject(std::string accessToken, std::string path)
{
    RequestOptions options;
    options.accessToken = std::move(accessToken);
    auto pending = _request("GET", std::move(path), std::move(options));
    Json response = co_await pending;
    co_return readDataObject(std::move(response));
}

QCoro::Task<std::vector<Json>> HttpShopApi::platformList(std::string accessToken, std::string path)
{
    RequestOptions options;
    options.accessToken = std::move(accessToken);
    auto pending = _request("GET", std::move(path), std::move(options));
    Json response = co_await pending;
    co_return readDataList(std::move(response));
}

} // namespace kelbrook
