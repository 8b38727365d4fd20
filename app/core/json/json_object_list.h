#pragma once

#include "core/json/json_value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelbrook {

// A list of JSON objects held as text: each object in its compact form, in order in one buffer that
// the list shares (with the records made from it) instead of copying; the buffer may hold other text
// between them (the answer they were read from, kept as it came). The compact form
// is the one Json::dump() writes, except that a whole number keeps every digit it was read with,
// however large. Texts are UTF-8.
class JsonObjectList {
public:
    // Where one object's text lies in the buffer.
    struct Span {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };

    JsonObjectList();

    // The list of these objects, each written in compact form. std::invalid_argument when one of
    // them is not an object or holds text that is not UTF-8.
    static JsonObjectList fromObjects(const std::vector<Json>& objects);

    std::size_t size() const { return _spans.size(); }
    bool empty() const { return _spans.empty(); }

    // The compact text of the object at index (index < size()).
    std::string_view text(std::size_t index) const;
    // The object at index as a JSON value (a whole number too large for 64 bits becomes a fraction).
    Json object(std::size_t index) const;
    // Every object as a JSON value, in order.
    std::vector<Json> objects() const;
    // The objects as the compact text of one JSON array.
    std::string arrayText() const;

    // The buffer and where each object lies in it.
    const std::shared_ptr<const std::string>& buffer() const { return _buffer; }
    Span span(std::size_t index) const { return _spans[index]; }

    bool operator==(const JsonObjectList& other) const;

    // Filled by the readers below and by fromObjects.
    JsonObjectList(std::shared_ptr<const std::string> buffer, std::vector<Span> spans);

private:
    std::shared_ptr<const std::string> _buffer;
    std::vector<Span> _spans;
};

// Told the first objects of a list while the rest is still being read: a list of its own (copied,
// so that it stays valid whatever the reading does next). Called on the reading thread, at most once,
// and never for a list of fewer objects; the text may still be refused after it.
using FirstObjects = std::function<void(JsonObjectList)>;

// How many objects FirstObjects is given: a first screen of cards and more.
constexpr std::size_t firstObjectsCount = 64;

// The objects of the "data" array of a JSON object's text, in order, other elements skipped, in
// compact text and without building a JSON value for the whole text. A whole number keeps all its
// digits. Nothing when the text is not JSON, nests arrays and objects deeper than maxJsonNesting, or
// is not an object whose (last) "data" member is an array.
std::optional<JsonObjectList> readDataArrayObjects(std::string_view text);

// The same, given the text to keep: when the text holds every object in its compact form already,
// the list views the objects where they are instead of copying them. firstObjects, when set, is told
// the first objects of the first "data" array as soon as they are read. The text is given up only
// when it is read; a text refused is left as it was.
std::optional<JsonObjectList> readDataArrayObjectsInPlace(std::string&& text, const FirstObjects& firstObjects = {});

// Tells firstObjects the first objects of the first "data" array in the start of an envelope's text
// whose rest is still to come, as readDataArrayObjectsInPlace would tell them from the whole text.
// Whether they were told: not when the start holds fewer objects or is not the start of JSON.
bool tellFirstDataObjects(std::string_view start, const FirstObjects& firstObjects);

// The objects of a JSON array text that this program stored (a cached list), other elements
// skipped; nothing when the text is JSON but not an array. Refused as parseStoredJson refuses it,
// with its exception: Json::parse_error when the text is not JSON or nests deeper than
// maxJsonNesting, Json::out_of_range for a number too large to hold.
std::optional<JsonObjectList> readStoredObjectList(std::string_view text);

} // namespace kelbrook
