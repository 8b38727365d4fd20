#include "core/json/json_object_text.h"

#include "detail/json_compactor.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace kelbrook {

namespace {

using json_detail::Compactor;
using json_detail::kMaxBuffer;

// The compact text of the data object read into out[0, end), as the object's own buffer: copied
// smaller only when much of the room reserved for it is unused.
JsonObjectText dataObjectOf(std::string&& out, std::size_t end)
{
    out.resize(end);
    if (out.capacity() - out.size() > out.size() / 8)
        out.shrink_to_fit();
    const auto size = static_cast<std::uint32_t>(out.size());
    return JsonObjectText(std::make_shared<const std::string>(std::move(out)), 0, size);
}

} // namespace

JsonObjectText::JsonObjectText() : _buffer(std::make_shared<const std::string>("{}")), _size(2) {}

JsonObjectText::JsonObjectText(std::shared_ptr<const std::string> buffer, std::uint32_t offset, std::uint32_t size)
    : _buffer(std::move(buffer)), _offset(offset), _size(size)
{}

std::string_view JsonObjectText::text() const { return std::string_view(*_buffer).substr(_offset, _size); }

Json JsonObjectText::value() const { return parseStoredJson(text()); }

std::optional<JsonTextValue> JsonObjectText::member(std::string_view key) const
{
    // The compact text holds each key once.
    std::optional<JsonTextValue> found;
    view().forEachMember([&](std::string_view name, JsonTextValue value) {
        if (name == key)
            found = value;
        return !found;
    });
    return found;
}

JsonObjectList JsonObjectText::objectsOf(std::string_view key) const
{
    const std::optional<JsonTextValue> array = member(key);
    if (!array || !array->isArray())
        return JsonObjectList();
    const char* start = _buffer->data();
    std::vector<JsonObjectList::Span> spans;
    array->forEachElement([&](JsonTextValue element) {
        if (element.isObject())
            spans.push_back({static_cast<std::uint32_t>(element.text().data() - start),
                             static_cast<std::uint32_t>(element.text().size())});
        return true;
    });
    return JsonObjectList(_buffer, std::move(spans));
}

DataObjectText readDataMemberObject(std::string_view text)
{
    DataObjectText result;
    std::string out;
    // The object is seldom longer in compact text than in the answer: room for it at once, so that
    // growing never holds an old and a new copy together.
    out.reserve(text.size());
    Compactor reader(text, out);
    if (!reader.start())
        return result;
    if (reader.peek() != '{') {
        result.isJson = reader.value(0) && reader.finish(text);
        return result;
    }
    reader.consume('{');
    constexpr std::size_t kNoData = std::string::npos;
    std::size_t dataEnd = kNoData; // the data object read so far lies in out[0, dataEnd)
    if (reader.peek() != '}') {
        do {
            const std::size_t mark = out.size();
            if (reader.peek() != '"' || !reader.text())
                return result;
            const bool isData = std::string_view(out).substr(mark) == "\"data\"";
            out.resize(mark);
            if (!reader.consume(':'))
                return result;
            if (!isData) {
                if (!reader.skipValue(1))
                    return result;
            } else {
                // A later "data" member replaces an earlier one.
                out.clear();
                dataEnd = kNoData;
                const bool isObject = reader.peek() == '{';
                if (!(isObject ? reader.value(1) : reader.skipValue(1)))
                    return result;
                if (isObject)
                    dataEnd = out.size();
            }
            reader.skipSpace();
        } while (reader.peek() == ',' && reader.consume(','));
    }
    if (!reader.consume('}'))
        return result;
    result.isJson = reader.finish(text);
    if (result.isJson && dataEnd != kNoData && dataEnd <= kMaxBuffer)
        result.data = dataObjectOf(std::move(out), dataEnd);
    return result;
}

} // namespace kelbrook
