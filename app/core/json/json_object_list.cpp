#include "core/json/json_object_list.h"

#include "detail/json_compactor.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kelbrook {

namespace {

using json_detail::Compactor;
using json_detail::kMaxBuffer;

// The objects of a list as read: each either where the text read holds it in its compact form
// already, or written into `written` when the text holds it in another form.
struct ReadObjects {
    bool viewInText = false; // whether objects are looked for in the text at all (it will be kept)
    std::string written;
    std::vector<JsonObjectList::Span> spans;
    std::vector<bool> inText;                   // per object: whether its span is in the text read (else in `written`)
    const FirstObjects* firstObjects = nullptr; // told once, when the first objects are read
};

// The first objects read so far, copied into a list of their own, told to objects.firstObjects.
void tellFirstObjects(std::string_view text, ReadObjects& objects)
{
    const FirstObjects* tell = std::exchange(objects.firstObjects, nullptr);
    std::string buffer;
    std::vector<JsonObjectList::Span> spans;
    spans.reserve(objects.spans.size());
    for (std::size_t i = 0; i < objects.spans.size(); ++i) {
        const JsonObjectList::Span span = objects.spans[i];
        const std::string_view from = objects.inText[i] ? text : std::string_view(objects.written);
        spans.push_back({static_cast<std::uint32_t>(buffer.size()), span.size});
        buffer.append(from.substr(span.offset, span.size));
    }
    (*tell)(JsonObjectList(std::make_shared<const std::string>(std::move(buffer)), std::move(spans)));
}

// Reads the elements of an array whose '[' is next (at depth), keeping the objects and dropping the
// rest.
bool readObjectElements(Compactor& reader, int depth, std::string_view text, ReadObjects& objects)
{
    if (depth > maxJsonNesting || !reader.consume('['))
        return false;
    if (reader.peek() == ']')
        return reader.consume(']');
    std::string& buffer = objects.written;
    for (;;) {
        const std::size_t start = buffer.size();
        const std::size_t from = reader.position();
        const bool isObject = reader.peek() == '{';
        if (!(isObject ? reader.value(depth) : reader.skipValue(depth)))
            return false;
        if (isObject) {
            const std::size_t to = reader.position();
            if (buffer.size() > kMaxBuffer || to > kMaxBuffer)
                return false;
            const std::size_t size = buffer.size() - start;
            // Most answers hold their objects in the compact form already: those are viewed where
            // they are, not kept twice.
            const bool asWritten =
                objects.viewInText && text.substr(from, to - from) == std::string_view(buffer).substr(start);
            if (asWritten)
                buffer.resize(start);
            objects.spans.push_back(
                {static_cast<std::uint32_t>(asWritten ? from : start), static_cast<std::uint32_t>(size)});
            objects.inText.push_back(asWritten);
            if (objects.firstObjects && objects.spans.size() == firstObjectsCount)
                tellFirstObjects(text, objects);
        } else {
            buffer.resize(start);
        }
        reader.skipSpace();
        if (reader.peek() == ',') {
            reader.consume(',');
            continue;
        }
        return reader.consume(']');
    }
}

// What reading a whole document gave: whether it was JSON, and the objects of the array found
// (none when the document's value was not of the wanted shape).
struct ReadDocument {
    bool valid = false;
    bool found = false;
    ReadObjects objects;
};

std::shared_ptr<const std::string> sharedBuffer(std::string&& buffer)
{
    // Copied smaller only when much of it is unused.
    if (buffer.capacity() - buffer.size() > buffer.size() / 8)
        buffer.shrink_to_fit();
    return std::make_shared<const std::string>(std::move(buffer));
}

// The list of the objects read from text. When every object is in the text as it stands and the
// text is given up (`keep`), the text itself becomes the list's buffer; otherwise the objects are
// gathered into a buffer of their own.
JsonObjectList makeList(std::string_view text, ReadObjects&& objects, std::string* keep)
{
    if (objects.spans.empty())
        return JsonObjectList();
    std::size_t total = 0;
    for (const JsonObjectList::Span span : objects.spans)
        total += span.size;
    const bool allInText =
        std::all_of(objects.inText.begin(), objects.inText.end(), [](bool inText) { return inText; });
    // Kept only when the objects are most of it: a few objects must not hold a long text alive.
    // Its spare room is not made smaller: that would copy it, and room never written costs nothing.
    if (allInText && keep && total >= keep->size() / 2)
        return JsonObjectList(std::make_shared<const std::string>(std::move(*keep)), std::move(objects.spans));
    const bool noneInText =
        std::none_of(objects.inText.begin(), objects.inText.end(), [](bool inText) { return inText; });
    if (noneInText)
        return JsonObjectList(sharedBuffer(std::move(objects.written)), std::move(objects.spans));
    std::string buffer;
    buffer.reserve(total);
    for (std::size_t i = 0; i < objects.spans.size(); ++i) {
        JsonObjectList::Span& span = objects.spans[i];
        const std::string_view from = objects.inText[i] ? text : std::string_view(objects.written);
        const std::size_t offset = buffer.size();
        buffer.append(from.substr(span.offset, span.size));
        span.offset = static_cast<std::uint32_t>(offset);
    }
    return JsonObjectList(sharedBuffer(std::move(buffer)), std::move(objects.spans));
}

// One member of an envelope's top object, its key next: the objects of a "data" list are collected
// (replacing those of an earlier "data" member), any other value is only checked. dataIsArray tells
// whether the last "data" member read is a list.
bool readEnvelopeMember(Compactor& reader, std::string_view text, ReadObjects& objects, bool& dataIsArray)
{
    std::string& buffer = objects.written;
    const std::size_t mark = buffer.size();
    if (reader.peek() != '"' || !reader.text())
        return false;
    const bool isData = std::string_view(buffer).substr(mark) == "\"data\"";
    buffer.resize(mark);
    if (!reader.consume(':'))
        return false;
    if (!isData)
        return reader.skipValue(1);
    objects.written.clear();
    objects.spans.clear();
    objects.inText.clear();
    dataIsArray = reader.peek() == '[';
    if (dataIsArray)
        return readObjectElements(reader, 2, text, objects);
    return reader.skipValue(1);
}

// Room for the compact copy of a text's objects, which is seldom longer than the text: a buffer grown
// as it is written would hold its old and its new room at once at each step.
void reserveForCopy(std::string& buffer, std::string_view text) { buffer.reserve(text.size()); }

// An envelope: an object whose (last) "data" member is an array.
ReadDocument readEnvelope(std::string_view text, bool kept, const FirstObjects* firstObjects = nullptr)
{
    ReadDocument result;
    result.objects.viewInText = kept;
    result.objects.firstObjects = firstObjects;
    if (!kept)
        reserveForCopy(result.objects.written, text);
    Compactor reader(text, result.objects.written);
    if (!reader.start())
        return result;
    if (reader.peek() != '{') {
        result.valid = reader.value(0) && reader.finish(text);
        return result;
    }
    reader.consume('{');
    bool dataIsArray = false;
    if (reader.peek() != '}') {
        do {
            if (!readEnvelopeMember(reader, text, result.objects, dataIsArray))
                return result;
            reader.skipSpace();
        } while (reader.peek() == ',' && reader.consume(','));
    }
    if (!reader.consume('}'))
        return result;
    result.valid = reader.finish(text);
    result.found = result.valid && dataIsArray;
    return result;
}

// A stored list: an array.
ReadDocument readArray(std::string_view text)
{
    ReadDocument result;
    reserveForCopy(result.objects.written, text);
    Compactor reader(text, result.objects.written);
    if (!reader.start())
        return result;
    const bool isArray = reader.peek() == '[';
    if (isArray ? !readObjectElements(reader, 1, text, result.objects) : !reader.value(0))
        return result;
    result.valid = reader.finish(text);
    result.found = result.valid && isArray;
    return result;
}

} // namespace

JsonObjectList::JsonObjectList() : _buffer(std::make_shared<const std::string>()) {}

JsonObjectList::JsonObjectList(std::shared_ptr<const std::string> buffer, std::vector<Span> spans)
    : _buffer(std::move(buffer)), _spans(std::move(spans))
{}

JsonObjectList JsonObjectList::fromObjects(const std::vector<Json>& objects)
{
    std::string buffer;
    std::vector<Span> spans;
    spans.reserve(objects.size());
    for (const Json& object : objects) {
        if (!object.is_object())
            throw std::invalid_argument("Only objects can be held in an object list.");
        const std::size_t start = buffer.size();
        try {
            buffer.append(object.dump(-1, ' ', false, Json::error_handler_t::strict));
        } catch (const Json::type_error&) {
            throw std::invalid_argument("An object holds text that is not UTF-8.");
        }
        if (buffer.size() > kMaxBuffer)
            throw std::invalid_argument("The objects are too large to hold as one list.");
        spans.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(buffer.size() - start)});
    }
    return JsonObjectList(sharedBuffer(std::move(buffer)), std::move(spans));
}

std::string_view JsonObjectList::text(std::size_t index) const
{
    const Span span = _spans[index];
    return std::string_view(*_buffer).substr(span.offset, span.size);
}

Json JsonObjectList::object(std::size_t index) const { return parseStoredJson(text(index)); }

std::vector<Json> JsonObjectList::objects() const
{
    std::vector<Json> result;
    result.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        result.push_back(object(i));
    return result;
}

std::string JsonObjectList::arrayText() const
{
    std::string out;
    out.reserve(_buffer->size() + _spans.size() + 2);
    out.push_back('[');
    for (std::size_t i = 0; i < size(); ++i) {
        if (i > 0)
            out.push_back(',');
        out.append(text(i));
    }
    out.push_back(']');
    return out;
}

bool JsonObjectList::operator==(const JsonObjectList& other) const
{
    if (size() != other.size())
        return false;
    for (std::size_t i = 0; i < size(); ++i) {
        if (text(i) != other.text(i))
            return false;
    }
    return true;
}

std::optional<JsonObjectList> readDataArrayObjects(std::string_view text)
{
    ReadDocument read = readEnvelope(text, false);
    if (!read.found)
        return std::nullopt;
    return makeList(text, std::move(read.objects), nullptr);
}

std::optional<JsonObjectList> readDataArrayObjectsInPlace(std::string&& text, const FirstObjects& firstObjects)
{
    ReadDocument read = readEnvelope(text, true, firstObjects ? &firstObjects : nullptr);
    if (!read.found)
        return std::nullopt;
    return makeList(text, std::move(read.objects), &text);
}

bool tellFirstDataObjects(std::string_view start, const FirstObjects& firstObjects)
{
    bool told = false;
    const FirstObjects tell = [&](JsonObjectList objects) {
        told = true;
        firstObjects(std::move(objects));
    };
    readEnvelope(start, false, &tell); // the start alone is cut short: only the telling counts
    return told;
}

std::optional<JsonObjectList> readStoredObjectList(std::string_view text)
{
    ReadDocument read = readArray(text);
    if (!read.valid) {
        parseStoredJson(text); // throws the reader's own error for the text
        throw Json::parse_error::create(101, 0, "the stored list cannot be read", nullptr);
    }
    if (!read.found)
        return std::nullopt;
    return makeList(text, std::move(read.objects), nullptr);
}

} // namespace kelbrook
