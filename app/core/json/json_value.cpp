#include "core/json/json_value.h"

#include "detail/json_key_places.h"
#include "detail/json_nesting.h"

#include <exception>
#include <optional>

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

// How a whole number too large for 64 bits is built.
enum class WideWholeNumbers {
    asText,   // the text of its digits
    asNumber, // the nearest double, as Json::parse builds it
};

// Builds a value from the parser's events, as Json::parse does, except that a member is added to
// its object without looking at every earlier member: objects with many members take linear time.
// Of two members with one key the first keeps its place and takes the last's value, as with
// Json::parse.
class ValueBuilder : public nlohmann::json_sax<Json> {
public:
    explicit ValueBuilder(WideWholeNumbers wide) : _wide(wide) {}

    Json take() { return std::move(_root); }
    // The parser's own error for the text, once it has been refused.
    const std::exception_ptr& error() const { return _error; }

    bool null() override { return add(Json(nullptr)); }
    bool boolean(bool value) override { return add(Json(value)); }
    bool number_integer(number_integer_t value) override { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
    bool number_float(number_float_t value, const string_t& text) override
    {
        const bool whole = text.find_first_of(".eE") == string_t::npos;
        return whole && _wide == WideWholeNumbers::asText ? add(Json(text)) : add(Json(value));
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
        if (Json* earlier = earlierOfKey(open, name)) {
            _member = earlier;
            return true;
        }
        // Added at the end of the members' vector directly: the object's own insert would look at
        // every member first.
        members.emplace_back(std::move(name), Json());
        _member = &members.back().second;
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

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        // Kept as the type the parser would have thrown: a text it cannot read, or a number too
        // large to hold.
        if (const auto* unreadable = dynamic_cast<const Json::parse_error*>(&error))
            _error = std::make_exception_ptr(*unreadable);
        else if (const auto* tooLarge = dynamic_cast<const Json::out_of_range*>(&error))
            _error = std::make_exception_ptr(*tooLarge);
        else
            _error = std::make_exception_ptr(Json::parse_error::create(101, 0, error.what(), nullptr));
        return false;
    }

private:
    using MemberList = std::vector<std::pair<const std::string, Json>>;
    static constexpr std::size_t kMembersScanned = 8;

    // An array or object being read; an object with many members finds a key through `index`.
    struct Open {
        Open(Json* value, MemberList* members) : value(value), members(members) {}
        // The hash of a member's key by its place, for the index to grow.
        struct HashOf {
            const MemberList* members;
            std::uint32_t operator()(std::uint32_t at) const { return json_detail::keyHash((*members)[at].first); }
        };
        HashOf hashOf() const { return HashOf{members}; }
        Json* value;
        MemberList* members; // null for an array
        json_detail::KeyPlaces index;
    };

    // The value of an earlier member of the open object with this key, or null. The first members
    // are looked at one by one; past them the index finds the key, and takes a new one in.
    static Json* earlierOfKey(Open& open, const string_t& name)
    {
        MemberList& members = *open.members;
        if (members.size() < kMembersScanned) {
            for (auto& member : members) {
                if (member.first == name)
                    return &member.second;
            }
            return nullptr;
        }
        if (open.index.empty()) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                open.index.makeRoom(open.hashOf());
                open.index.add(static_cast<std::uint32_t>(i), json_detail::keyHash(members[i].first));
            }
        }
        open.index.makeRoom(open.hashOf());
        const auto place = static_cast<std::uint32_t>(members.size());
        const auto isKey = [&members, &name](std::uint32_t at) { return members[at].first == name; };
        const std::optional<std::uint32_t> earlier = open.index.findOrAdd(json_detail::keyHash(name), place, isKey);
        return earlier ? &members[*earlier].second : nullptr;
    }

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

    WideWholeNumbers _wide;
    Json _root;
    std::vector<Open> _open;
    Json* _member = nullptr;
    std::exception_ptr _error;
};

} // namespace

Json parseServiceJson(std::string_view text)
{
    if (json_detail::nestingBeyondLimit(text) != std::string_view::npos)
        return Json(Json::value_t::discarded);
    ValueBuilder builder(WideWholeNumbers::asText);
    if (!Json::sax_parse(text.begin(), text.end(), &builder))
        return Json(Json::value_t::discarded);
    return builder.take();
}

Json parseStoredJson(std::string_view text)
{
    const std::size_t tooDeep = json_detail::nestingBeyondLimit(text);
    if (tooDeep != std::string_view::npos)
        throw Json::parse_error::create(101, tooDeep + 1, "arrays and objects nest too deeply", nullptr);
    // The service's reader, but refusing with the parser's own exception, and a whole number too
    // large for 64 bits built as Json::parse builds it.
    ValueBuilder builder(WideWholeNumbers::asNumber);
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
        if (builder.error())
            std::rethrow_exception(builder.error());
        throw Json::parse_error::create(101, 0, "the text cannot be read", nullptr);
    }
    return builder.take();
}

} // namespace kelbrook
