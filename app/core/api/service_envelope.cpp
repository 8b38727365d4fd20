#include "core/api/service_envelope.h"

#include "core/api/api_exception.h"
#include "core/text/utf8_text.h"

#include <optional>
#include <utility>

namespace kelbrook {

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

JsonObjectList readDataListText(std::string_view text)
{
    std::optional<JsonObjectList> objects = readDataArrayObjects(text);
    if (!objects)
        throw ApiException::unexpected();
    return std::move(*objects);
}

JsonObjectList readDataListTextInPlace(std::string text, const FirstObjects& firstObjects)
{
    std::optional<JsonObjectList> objects = readDataArrayObjectsInPlace(std::move(text), firstObjects);
    if (!objects)
        throw ApiException::unexpected();
    return std::move(*objects);
}

} // namespace kelbrook
