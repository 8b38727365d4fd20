#include "core/api/json_codec.h"

#include "core/api/api_exception.h"
#include "core/text/utf8_text.h"
#include "detail/json_nesting.h"

namespace kelbrook {

std::string jsonValueText(const Json& value)
{
    if (value.is_string())
        return value.get_ref<const Json::string_t&>();
    // Numbers, booleans, null, arrays and objects: their compact JSON form. Numbers keep the form in
    // which they were read (integers of any size plainly, fractions in the shortest exact form), so
    // nothing is cast. Texts inside a value built by code may hold bad UTF-8: replace, never throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace json_detail {

// Where an array or object first opens deeper than the limit, or npos when none does; brackets
// inside texts do not count. Only the nesting is looked at: whether the text is JSON at all is the
// parser's business.
std::size_t nestingBeyondLimit(std::string_view text)
{
    int depth = 0;
    bool inText = false;
    bool escaped = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (inText) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inText = false;
            continue;
        }
        if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxJsonNesting)
                return at;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string_view::npos;
}

} // namespace json_detail

Json parseServiceJson(std::string_view text)
{
    if (json_detail::nestingBeyondLimit(text) != std::string_view::npos)
        return Json(Json::value_t::discarded);
    return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

Json parseStoredJson(std::string_view text)
{
    const std::size_t tooDeep = json_detail::nestingBeyondLimit(text);
    if (tooDeep != std::string_view::npos)
        throw Json::parse_error::create(101, tooDeep + 1, "arrays and objects nest too deeply", nullptr);
    return Json::parse(text.begin(), text.end());
}

std::string readApiMessage(std::string_view body)
{
    const std::string fallback = ApiException::unreachableText;
    if (trimText(body).empty())
        return fallback;

    const Json value = parseServiceJson(body);
    if (!value.is_object())
        return fallback; // also what a text that is not JSON parses to (discarded)

    const auto errors = value.find("errors");
    if (errors != value.end() && errors->is_object()) {
        for (const auto& [key, member] : errors->items()) {
            (void)key;
            if (member.is_array() && !member.empty())
                return jsonValueText(member.front());
            if (member.is_string() && !member.get_ref<const Json::string_t&>().empty())
                return member.get<std::string>();
        }
    }

    const auto message = value.find("message");
    if (message != value.end() && message->is_string() && !message->get_ref<const Json::string_t&>().empty())
        return message->get<std::string>();
    return fallback;
}

namespace {

// The "data" member of an envelope when it is of the wanted kind, else null.
template <typename Value>
auto* dataMember(Value& envelope, Json::value_t kind)
{
    decltype(&envelope) found = nullptr;
    if (envelope.is_object()) {
        const auto data = envelope.find("data");
        if (data != envelope.end() && data->type() == kind)
            found = &*data;
    }
    return found;
}

} // namespace

Json readDataObject(const Json& value)
{
    if (const Json* data = dataMember(value, Json::value_t::object))
        return *data;
    throw ApiException::unexpected();
}

Json readDataObject(Json&& value)
{
    if (Json* data = dataMember(value, Json::value_t::object))
        return std::move(*data);
    throw ApiException::unexpected();
}

std::vector<Json> readDataList(const Json& value)
{
    const Json* data = dataMember(value, Json::value_t::array);
    if (!data)
        throw ApiException::unexpected();
    std::vector<Json> objects;
    objects.reserve(data->size());
    for (const auto& element : *data) {
        if (element.is_object())
            objects.push_back(element);
    }
    return objects;
}

std::vector<Json> readDataList(Json&& value)
{
    Json* data = dataMember(value, Json::value_t::array);
    if (!data)
        throw ApiException::unexpected();
    std::vector<Json> objects;
    objects.reserve(data->size());
    for (auto& element : *data) {
        if (element.is_object())
            objects.push_back(std::move(element));
    }
    return objects;
}

} // namespace kelbrook
