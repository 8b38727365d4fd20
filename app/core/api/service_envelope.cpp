/*
 * Reads the service's answer envelopes from their text: the message of an error body, and the
 * "data" member of a successful answer as one object or a list of objects. An error message comes
 * from the first usable entry of an "errors" object, else a non-empty "message", else
 * ApiException's unreachable text. The Json overloads copy out of a const value or move out of an
 * rvalue. The text overloads read the answer's text directly and throw ApiException::unexpected
 * when the data is missing or of the wrong kind.
 */
#include "core/api/service_envelope.h"

#include "core/api/api_exception.h"
#include "core/json/json_text_value.h"

#include <optional>
#include <utility>

namespace kelbrook {

namespace {

// A value of an error body as the message shown: a text's characters, anything else its compact
// JSON text.
std::string messageText(const JsonTextValue& value)
{
    return value.isString() ? value.string() : std::string(value.text());
}

// Compares the raw compact text, so an empty string is exactly the two quote characters and
// anything longer counts as non-empty.
bool isNonEmptyText(const JsonTextValue& value) { return value.isString() && value.text() != "\"\""; }

// The first usable entry of an "errors" object: the first element of a non-empty list, or a
// non-empty text.
std::optional<std::string> firstError(const JsonTextValue& errors)
{
    std::optional<std::string> found;
    // The callback's result says whether to go on, so walking stops at the first member that
    // yields a message.
    errors.forEachMember([&found](std::string_view, JsonTextValue member) {
        if (member.isArray()) {
            // Only the first element is taken, whatever its kind; an empty list sets nothing and
            // the next member is tried.
            member.forEachElement([&found](JsonTextValue element) {
                found = messageText(element);
                return false;
            });
        } else if (isNonEmptyText(member)) {
            found = member.string();
        }
        return !found;
    });
    return found;
}

} // namespace

std::string readApiMessage(std::string_view body)
{
    const std::string fallback = ApiException::unreachableText;
    // Only two members are read, where they lie in their compact text: an error body can be large.
    // A blank body is not JSON either.
    static constexpr std::string_view kRead[] = {"errors", "message"};
    const std::optional<std::string> compact = compactJsonMembers(body, kRead);
    if (!compact)
        return fallback;
    const JsonTextValue value(*compact);
    if (!value.isObject())
        return fallback;
    std::optional<JsonTextValue> errors;
    std::optional<JsonTextValue> message;
    // When a key repeats, the last one wins, since each occurrence overwrites the one before.
    value.forEachMember([&](std::string_view key, JsonTextValue member) {
        if (key == "errors")
            errors = member;
        else if (key == "message")
            message = member;
        return true;
    });

    // E.g. {"errors":{"name":[],"email":["taken"]},"message":"Invalid"} gives "taken"; "message"
    // is used only when no entry in "errors" is usable.
    if (errors && errors->isObject()) {
        if (std::optional<std::string> error = firstError(*errors))
            return std::move(*error);
    }
    if (message && isNonEmptyText(*message))
        return message->string();
    return fallback;
}

namespace {

// The "data" member of an envelope when it is of the wanted kind, else null.
template <typename Value>
auto* dataMember(Value& envelope, Json::value_t kind)
{
    // The pointer's type follows the envelope's constness: the const overloads get a const Json*,
    // and the rvalue ones a Json* they can move from.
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
    // Elements that are not objects are skipped, so the list may hold fewer objects than were
    // reserved.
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

JsonObjectText readDataObjectText(std::string_view text)
{
    DataObjectText read = readDataMemberObject(text);
    if (!read.data)
        throw ApiException::unexpected();
    return std::move(*read.data);
}

JsonObjectText readDataObjectTextIfAny(std::string_view text)
{
    // An empty body, as for 204, gives an empty object; JSON without a "data" object does too, but
    // text that is not JSON throws.
    if (text.empty())
        return JsonObjectText();
    DataObjectText read = readDataMemberObject(text);
    if (!read.isJson)
        throw ApiException::unexpected();
    return read.data ? std::move(*read.data) : JsonObjectText();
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
    // The text is handed over by value, and firstObjects is passed on for the objects read from
    // the start of the list.
    std::optional<JsonObjectList> objects = readDataArrayObjectsInPlace(std::move(text), firstObjects);
    if (!objects)
        throw ApiException::unexpected();
    return std::move(*objects);
}

} // namespace kelbrook
