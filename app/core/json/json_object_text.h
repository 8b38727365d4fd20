#pragma once

#include "core/json/json_object_list.h"
#include "core/json/json_text_value.h"
#include "core/json/json_value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelbrook {

// One JSON object held as its compact text, the form in which JsonObjectList holds each of its
// objects: a whole number of any size stays a number with every digit it was read with, which a Json
// value cannot hold (it keeps the nearest double). Copies share the text. Read it through view(),
// member() and objectsOf(); value() builds the whole value.
class JsonObjectText {
public:
    // The empty object, {}.
    JsonObjectText();

    // The object's compact text.
    std::string_view text() const;
    JsonTextValue view() const { return JsonTextValue(text()); }
    // Whether the object has no member.
    bool empty() const { return text() == "{}"; }

    // The object as a JSON value (a whole number too large for 64 bits becomes the nearest double).
    Json value() const;
    // The value of one member where it lies in the text; nothing when there is no such member.
    std::optional<JsonTextValue> member(std::string_view key) const;
    // The objects of the array under key, in order, other elements skipped, viewed where they lie in
    // this object's text (shared, not copied); an empty list when the member is missing or no array.
    JsonObjectList objectsOf(std::string_view key) const;

    bool operator==(const JsonObjectText& other) const { return text() == other.text(); }

    // Filled by the reader below: the object is buffer[offset, offset + size).
    JsonObjectText(std::shared_ptr<const std::string> buffer, std::uint32_t offset, std::uint32_t size);

private:
    std::shared_ptr<const std::string> _buffer;
    std::uint32_t _offset = 0;
    std::uint32_t _size = 0;
};

// What an answer's text holds for an object: whether it is JSON at all (as parseServiceJson reads
// it: nothing nested deeper than maxJsonNesting), and the object of its (last) "data" member when the
// text is an object and that member is an object.
struct DataObjectText {
    bool isJson = false;
    std::optional<JsonObjectText> data;
};

// Reads the text in one pass in time linear in its length, building no JSON value: the data object is
// written in compact text, every other member only checked.
DataObjectText readDataMemberObject(std::string_view text);

} // namespace kelbrook
