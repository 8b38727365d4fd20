// The service's answer as the program reads it: an error body's message, the list and object
// envelopes, and every object through the record presentation that the lists show. The readers that
// keep objects as text (lists, objects, error bodies) must agree with the JSON value reader on every
// input, and the stored text's reader with the JSON library's own.

#include "core/api/api_exception.h"
#include "core/api/service_envelope.h"
#include "core/json/json_object_list.h"
#include "core/json/json_object_text.h"
#include "core/records/shop_record.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kelbrook;

void present(const Json& object)
{
    const ShopRecord record = ShopRecord::fromJson(object);
    if (record.title().empty())
        std::abort(); // a title is never empty
    for (const DetailLine& line : recordDetails(object)) {
        if (line.value.empty())
            std::abort(); // a produced line always has a value
    }
    (void)jsonValueText(object);
}

// A run of 19 digits or more: perhaps a whole number beyond 64 bits, which the text keeps and the
// value cannot (or digits inside a text, where the comparison is only skipped).
bool holdsWideNumber(std::string_view text)
{
    int run = 0;
    for (const char c : text) {
        run = c >= '0' && c <= '9' ? run + 1 : 0;
        if (run >= 19)
            return true;
    }
    return false;
}

bool sameLines(const std::vector<DetailLine>& a, const std::vector<DetailLine>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].label != b[i].label || a[i].value != b[i].value)
            return false;
    }
    return true;
}

void compareListReaders(std::string_view text, const Json& value)
{
    std::optional<std::vector<Json>> expected;
    if (!value.is_discarded()) {
        try {
            expected = readDataList(value);
        } catch (const ApiException&) {}
    }
    std::optional<JsonObjectList> actual;
    try {
        actual = readDataListText(text);
    } catch (const ApiException& e) {
        if (e.status() != 500)
            std::abort();
    }
    if (actual.has_value() != expected.has_value())
        std::abort();
    if (!actual)
        return;
    // Given the text to keep, the reader views objects in it where it can: the same objects. The
    // first objects it tells are compact objects, as many as it promises.
    std::size_t toldCount = 0;
    const FirstObjects tell = [&toldCount](JsonObjectList first) {
        toldCount = first.size();
        for (std::size_t i = 0; i < first.size(); ++i) {
            if (!holdsWideNumber(first.text(i)) && !parseStoredJson(first.text(i)).is_object())
                std::abort();
        }
    };
    if (!(readDataListTextInPlace(std::string(text), tell) == *actual))
        std::abort();
    if (toldCount != 0 && toldCount != firstObjectsCount)
        std::abort();
    if (actual->size() != expected->size())
        std::abort();
    const std::vector<ShopRecord> records = shopRecords(*actual);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (holdsWideNumber(actual->text(i)))
            continue;
        const Json& object = (*expected)[i];
        if (actual->text(i) != object.dump() || !(records[i] == ShopRecord::fromJson(object)))
            std::abort();
        if (!sameLines(recordDetails(records[i]), recordDetails(object)))
            std::abort();
    }
}

// An error body's message as read from the body's whole value, which readApiMessage must agree with:
// the first error (the first element of a non-empty list, or a non-empty text) of an "errors"
// object, else a non-empty "message" text, else the fallback.
std::string messageOfValue(const Json& value)
{
    const auto nonEmptyText = [](const Json& v) { return v.is_string() && !v.get_ref<const std::string&>().empty(); };
    if (!value.is_object())
        return ApiException::unreachableText;
    const auto errors = value.find("errors");
    if (errors != value.end() && errors->is_object()) {
        for (const auto& member : *errors) {
            if (member.is_array() && !member.empty())
                return jsonValueText(member.front());
            if (nonEmptyText(member))
                return member.get<std::string>();
        }
    }
    const auto message = value.find("message");
    if (message != value.end() && nonEmptyText(*message))
        return message->get<std::string>();
    return ApiException::unreachableText;
}

// The same agreement for a stored list: refused alike, an array's objects alike.
void compareStoredReaders(std::string_view text)
{
    std::optional<Json> expected;
    try {
        expected = parseStoredJson(text);
    } catch (const Json::exception&) { // not JSON, or a number too large to hold
    }
    std::optional<JsonObjectList> actual;
    bool refused = false;
    try {
        actual = readStoredObjectList(text);
    } catch (const Json::exception&) {
        refused = true;
    }
    if (refused != !expected.has_value())
        std::abort();
    if (refused)
        return;
    if (actual.has_value() != expected->is_array())
        std::abort();
    if (actual && !holdsWideNumber(text)) {
        std::size_t at = 0;
        for (const Json& element : *expected) {
            if (!element.is_object())
                continue;
            if (at >= actual->size() || actual->text(at++) != element.dump())
                std::abort();
        }
        if (at != actual->size())
            std::abort();
    }
}

// The object answer's reader against the value reader: the same object (as compact text), refused
// alike; for a sent request's answer the same object or the empty one. Its record rules never give
// an empty title or an empty line.
void compareObjectReaders(std::string_view text, const Json& value)
{
    std::optional<Json> expected;
    if (!value.is_discarded()) {
        try {
            expected = readDataObject(value);
        } catch (const ApiException&) {}
    }
    std::optional<JsonObjectText> actual;
    try {
        actual = readDataObjectText(text);
    } catch (const ApiException& e) {
        if (e.status() != 500)
            std::abort();
    }
    if (actual.has_value() != expected.has_value())
        std::abort();
    try {
        const JsonObjectText any = readDataObjectTextIfAny(text);
        if (value.is_discarded() && !text.empty())
            std::abort();
        if (any.text() != (actual ? actual->text() : std::string_view("{}")))
            std::abort();
    } catch (const ApiException&) {
        if (!value.is_discarded() || text.empty())
            std::abort();
    }
    if (!actual)
        return;
    if (!holdsWideNumber(text) && actual->text() != expected->dump())
        std::abort();
    if (recordTitle(*actual).empty())
        std::abort();
    for (const DetailLine& line : recordDetails(*actual)) {
        if (line.value.empty())
            std::abort();
    }
    (void)recordSubtitle(*actual);
    (void)actual->value();
}

// Whether arrays and objects open deeper than maxJsonNesting anywhere in the text (brackets inside
// texts aside).
bool nestsBeyondLimit(std::string_view text)
{
    int depth = 0;
    bool inText = false;
    bool escaped = false;
    for (const char c : text) {
        if (inText) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inText = false;
            continue;
        }
        if (c == '"')
            inText = true;
        else if ((c == '[' || c == '{') && ++depth > maxJsonNesting)
            return true;
        else if (c == ']' || c == '}')
            --depth;
    }
    return false;
}

// The stored text's reader against the JSON library's: the same value, refused alike.
void compareStoredValue(std::string_view text)
{
    std::optional<Json> expected;
    int expectedError = 0;
    try {
        expected = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error&) {
        expectedError = 1;
    } catch (const Json::out_of_range&) {
        expectedError = 2;
    }
    std::optional<Json> actual;
    int actualError = 0;
    try {
        actual = parseStoredJson(text);
    } catch (const Json::parse_error&) {
        actualError = 1;
    } catch (const Json::out_of_range&) {
        actualError = 2;
    }
    // Nesting beyond the limit is refused by the stored reader alone.
    if (actualError == 1 && expected && nestsBeyondLimit(text))
        return;
    if (actualError != expectedError)
        std::abort();
    if (actual && actual->dump() != expected->dump())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string message = readApiMessage(text);
    const Json value = parseServiceJson(text);
    if (!holdsWideNumber(text) && message != messageOfValue(value))
        std::abort();
    compareListReaders(text, value);
    compareStoredReaders(text);
    compareStoredValue(text);
    compareObjectReaders(text, value);
    if (value.is_discarded())
        return 0;
    try {
        for (const Json& object : readDataList(value))
            present(object);
    } catch (const ApiException& e) {
        if (e.status() != 500)
            std::abort();
    }
    try {
        present(readDataObject(value));
    } catch (const ApiException& e) {
        if (e.status() != 500)
            std::abort();
    }
    if (value.is_object())
        present(value);
    return 0;
}
