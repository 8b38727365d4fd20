#include "core/api/json_codec.h"

#include "core/api/api_exception.h"
#include "core/text/utf8_text.h"
#include "detail/json_nesting.h"

#include <unordered_set>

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

namespace {

// Builds a value from the parser's events, as Json::parse does, with two differences: a member is
// added to its object without looking at every earlier member (objects with many members take
// linear time; of two members with one key the first keeps its place and takes the last's value, as
// with Json::parse), and a whole number too large for 64 bits is kept as the text of its digits
// instead of a fraction that would lose them.
class ServiceValueBuilder : public nlohmann::json_sax<Json> {
public:
    Json take() { return std::move(_root); }

    bool null() override { return add(Json(nullptr)); }
    bool boolean(bool value) override { return add(Json(value)); }
    bool number_integer(number_integer_t value) override { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
    bool number_float(number_float_t value, const string_t& text) override
    {
        const bool whole = text.find_first_of(".eE") == string_t::npos;
        return whole ? add(Json(text)) : add(Json(value));
    }
    bool string(string_t& value) override { return add(Json(std::move(value))); }
    bool binary(binary_t& value) override { return add(Json(std::move(value))); }

    bool start_object(std::size_t) override
    {
        Json* object = place(Json::object());
        _open.emplace_back(object, &static_cast<MemberList&>(object->get_ref<Json::object_t&>()));
        return true;
    }

    bool key(string_t& name) override
    {
        Open& open = _open.back();
        MemberList& members = *open.members;
        if (members.size() < kMembersScanned) {
            for (auto& member : members) {
                if (member.first == name) {
                    _member = &member.second;
                    return true;
                }
            }
        } else if (open.index.empty()) {
            for (std::size_t i = 0; i < members.size(); ++i)
                open.index.insert(i);
        }
        // Added at the end of the members' vector directly: the object's own insert would look at
        // every member first.
        members.emplace_back(std::move(name), Json());
        _member = &members.back().second;
        if (members.size() <= kMembersScanned)
            return true;
        const auto [earlier, added] = open.index.insert(members.size() - 1);
        if (!added) {
            members.pop_back();
            _member = &members[*earlier].second;
        }
        return true;
    }

    bool end_object() override
    {
        _open.pop_back();
        return true;
    }

    bool start_array(std::size_t) override
    {
        _open.emplace_back(place(Json::array()), nullptr);
        return true;
    }

    bool end_array() override
    {
        _open.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    using MemberList = std::vector<std::pair<const std::string, Json>>;
    static constexpr std::size_t kMembersScanned = 8;

    // Members of one object by their place, hashed and compared by key.
    struct KeyHash {
        const MemberList* members;
        std::size_t operator()(std::size_t i) const { return std::hash<std::string_view>{}((*members)[i].first); }
    };
    struct SameKey {
        const MemberList* members;
        bool operator()(std::size_t a, std::size_t b) const { return (*members)[a].first == (*members)[b].first; }
    };

    // An array or object being read; an object with many members finds a key through `index`.
    struct Open {
        Open(Json* value, MemberList* members)
            : value(value), members(members), index(0, KeyHash{members}, SameKey{members})
        {}
        Json* value;
        MemberList* members; // null for an array
        std::unordered_set<std::size_t, KeyHash, SameKey> index;
    };

    bool add(Json&& value)
    {
        place(std::move(value));
        return true;
    }

    // A value read, put where it belongs: the whole value, the next element of the open array, or
    // the value of the member whose key was read last. Where it now lies.
    Json* place(Json&& value)
    {
        if (_open.empty()) {
            _root = std::move(value);
            return &_root;
        }
        if (!_open.back().members) {
            Json::array_t& elements = _open.back().value->get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *_member = std::move(value);
        return _member;
    }

    Json _root;
    std::vector<Open> _open;
    Json* _member = nullptr;
};

} // namespace

Json parseServiceJson(std::string_view text)
{
    if (json_detail::nestingBeyondLimit(text) != std::string_view::npos)
        return Json(Json::value_t::discarded);
    ServiceValueBuilder builder;
    if (!Json::sax_parse(text.begin(), text.end(), &builder))
        return Json(Json::value_t::discarded);
    return builder.take();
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
