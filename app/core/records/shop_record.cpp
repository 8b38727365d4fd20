#include "core/records/shop_record.h"

#include "core/api/json_text_value.h"
#include "core/money/inr.h"
#include "core/text/number_text.h"
#include "core/text/utf8_decode.h"
#include "core/text/utf8_text.h"

#include <QString>

#include <array>
#include <forward_list>
#include <optional>
#include <utility>

namespace kelbrook {

namespace {

constexpr std::string_view kMoneySuffix = "_paise";
constexpr std::string_view kSeparator = " \u00B7 ";

constexpr std::array<std::string_view, 7> kNameKeys = {"full_name", "name", "number",      "customer_name",
                                                       "action",    "code", "entry_number"};
constexpr std::array<std::string_view, 5> kFactKeys = {"status", "mobile", "kyc_status", "city", "entity_type"};

bool isMoneyKey(std::string_view key) { return key.ends_with(kMoneySuffix); }

// The rules below read a value through one of two views with the same operations: a JSON value
// (JsonView), or the compact JSON text that records hold (TextView).

class JsonView {
public:
    explicit JsonView(const Json& value) : _value(&value) {}

    bool isObject() const { return _value->is_object(); }
    bool isArray() const { return _value->is_array(); }
    bool isString() const { return _value->is_string(); }
    bool isNumber() const { return _value->is_number(); }
    bool isNullOrObject() const
    {
        return !_value->is_array() && !_value->is_number() && !_value->is_string() && !_value->is_boolean();
    }
    const std::string& string() const { return _value->get_ref<const std::string&>(); }
    std::string plain() const { return plainText(*_value); }
    std::string number() const { return numberText(*_value); }
    std::optional<std::int64_t> whole() const { return wholeNumberOf(*_value); }

    // The member under key, or nothing when the value is not an object or has no such member.
    std::optional<JsonView> member(std::string_view key) const
    {
        if (!isObject())
            return std::nullopt;
        for (auto it = _value->begin(); it != _value->end(); ++it) {
            if (it.key() == key)
                return JsonView(it.value());
        }
        return std::nullopt;
    }

    template <class Visit>
    void forEachMember(Visit&& visit) const
    {
        if (!isObject())
            return;
        for (auto it = _value->begin(); it != _value->end(); ++it)
            visit(std::string_view(it.key()), JsonView(it.value()));
    }

    template <class Visit>
    void forEachElement(Visit&& visit) const
    {
        if (!isArray())
            return;
        for (const Json& element : *_value)
            visit(JsonView(element));
    }

private:
    const Json* _value;
};

class TextView {
public:
    using Member = std::pair<std::string_view, JsonTextValue>;

    // index: where to keep the members once read (reused from record to record), or none.
    explicit TextView(JsonTextValue value, std::vector<Member>* index = nullptr) : _value(value), _index(index) {}
    // A copy reads its members again, into storage of its own.
    TextView(const TextView& other) : _value(other._value) {}
    TextView& operator=(const TextView&) = delete;

    bool isObject() const { return _value.isObject(); }
    bool isArray() const { return _value.isArray(); }
    bool isString() const { return _value.isString(); }
    bool isNumber() const { return _value.isNumber(); }
    bool isNullOrObject() const { return _value.isNull() || _value.isObject(); }
    std::string string() const { return _value.string(); }
    // The compact text is the dump of the value, so numbers, objects and lists are their own text.
    std::string plain() const
    {
        if (_value.isString())
            return _value.string();
        if (_value.isNull())
            return {};
        return std::string(_value.text());
    }
    std::string number() const { return std::string(_value.text()); }
    std::optional<std::int64_t> whole() const { return wholeNumberOf(_value.number()); }

    std::optional<TextView> member(std::string_view key) const
    {
        for (const auto& [name, value] : members()) {
            if (name == key)
                return TextView(value);
        }
        return std::nullopt;
    }

    template <class Visit>
    void forEachMember(Visit&& visit) const
    {
        for (const auto& [name, value] : members())
            visit(name, TextView(value));
    }

    template <class Visit>
    void forEachElement(Visit&& visit) const
    {
        _value.forEachElement([&visit](JsonTextValue element) {
            visit(TextView(element));
            return true;
        });
    }

private:
    // The members, read once: the rules look several keys up in the same object.
    const std::vector<Member>& members() const
    {
        std::vector<Member>& members = _index ? *_index : _own;
        if (_indexed)
            return members;
        _indexed = true;
        members.clear();
        const std::string_view text = _value.text();
        _value.forEachMember([&](std::string_view key, JsonTextValue value) {
            const bool inText = key.data() >= text.data() && key.data() < text.data() + text.size();
            members.emplace_back(inText ? key : std::string_view(_unescapedKeys.emplace_front(key)), value);
            return true;
        });
        return members;
    }

    JsonTextValue _value;
    std::vector<Member>* _index = nullptr;
    mutable std::vector<Member> _own;
    mutable bool _indexed = false;
    mutable std::forward_list<std::string> _unescapedKeys; // keys that held an escape, read
};

template <class View>
std::string idTextOf(const View& record)
{
    const std::optional<View> id = record.member("id");
    return id ? id->plain() : std::string();
}

template <class View>
std::string titleOf(const View& record)
{
    for (const std::string_view key : kNameKeys) {
        const std::optional<View> value = record.member(key);
        if (!value || !value->isString())
            continue;
        std::string trimmed = trimText(value->string());
        if (!trimmed.empty())
            return trimmed;
    }
    // An id whose text is empty (an empty string) cannot serve as a title either.
    std::string id = idTextOf(record);
    if (!id.empty())
        return id;
    return "Record";
}

template <class View>
std::string subtitleOf(const View& record, std::string_view title)
{
    if (!record.isObject())
        return {};
    std::string out;
    const auto append = [&out](std::string_view part) {
        if (!out.empty())
            out.append(kSeparator);
        out.append(part);
    };
    for (const std::string_view key : kFactKeys) {
        const std::optional<View> value = record.member(key);
        if (!value || !value->isString())
            continue;
        const std::string text = value->string();
        if (!text.empty() && text != title)
            append(text);
    }
    record.forEachMember([&append](std::string_view key, const View& value) {
        if (!isMoneyKey(key))
            return;
        if (const auto paise = value.whole())
            append(formatInr(*paise));
    });
    return out;
}

template <class View>
std::string scalarTextOf(std::string_view key, const View& value)
{
    if (value.isNullOrObject())
        return {};
    if (value.isArray()) {
        std::string out;
        value.forEachElement([&out](const View& element) {
            const std::optional<View> name = element.member("name");
            if (!name)
                return;
            const std::string text = name->plain();
            if (text.empty())
                return;
            if (!out.empty())
                out.append(", ");
            out.append(text);
        });
        return out;
    }
    if (value.isNumber()) {
        if (isMoneyKey(key))
            return formatInr(value.whole().value_or(0));
        return value.number();
    }
    return value.plain(); // a text or a boolean
}

template <class View>
std::vector<DetailLine> detailsOf(const View& record)
{
    std::vector<DetailLine> lines;
    const auto add = [&lines](std::string_view key, const View& value) {
        std::string text = scalarTextOf(key, value);
        if (!text.empty())
            lines.push_back({fieldLabel(key), std::move(text)});
    };
    record.forEachMember([&add](std::string_view key, const View& value) {
        if (key == "id")
            return;
        if (!value.isObject()) {
            add(key, value);
            return;
        }
        value.forEachMember(add);
    });
    return lines;
}

// The first character of a piece in upper case (full Unicode case mapping); an invalid byte stays.
void appendCapitalised(std::string& out, std::string_view piece)
{
    const auto lead = static_cast<unsigned char>(piece.front());
    if (lead < 0x80) {
        out.push_back(lead >= 'a' && lead <= 'z' ? static_cast<char>(lead - 'a' + 'A') : piece.front());
        out.append(piece.substr(1));
        return;
    }
    const Utf8Char first = decodeUtf8At(piece, 0);
    if (first.valid) {
        const char32_t cp = first.codePoint;
        out.append(QString::fromUcs4(&cp, 1).toUpper().toStdString());
    } else {
        out.append(piece.substr(0, first.length));
    }
    out.append(piece.substr(first.length));
}

} // namespace

std::string plainText(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return value.get_ref<const std::string&>();
    case Json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return numberText(value);
    case Json::value_t::object:
    case Json::value_t::array:
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    default:
        return {};
    }
}

std::string recordTitle(const Json& record) { return titleOf(JsonView(record)); }

std::string recordSubtitle(const Json& record)
{
    const JsonView view(record);
    return subtitleOf(view, titleOf(view));
}

std::vector<DetailLine> recordDetails(const Json& record) { return detailsOf(JsonView(record)); }

std::vector<DetailLine> recordDetails(const ShopRecord& record)
{
    return detailsOf(TextView(JsonTextValue(record.raw.text())));
}

std::string fieldLabel(std::string_view key)
{
    if (isMoneyKey(key))
        key.remove_suffix(kMoneySuffix.size());
    std::string out;
    out.reserve(key.size());
    std::size_t pos = 0;
    while (pos <= key.size()) {
        std::size_t end = key.find('_', pos);
        if (end == std::string_view::npos)
            end = key.size();
        if (end > pos) {
            if (!out.empty())
                out.push_back(' ');
            appendCapitalised(out, key.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return out;
}

std::string scalarText(std::string_view key, const Json& value) { return scalarTextOf(key, JsonView(value)); }

// ---- Records ------------------------------------------------------------------------------------

// What the records of one list (or one record) share: the objects' text and the texts worked out
// from them.
struct RecordObject::Storage {
    std::shared_ptr<const std::string> objects;
    std::string derived;
};

std::string_view RecordObject::text() const
{
    if (!_storage)
        return {};
    return std::string_view(*_storage->objects).substr(_offset, _size);
}

Json RecordObject::value() const
{
    if (!_storage)
        return Json();
    return parseStoredJson(text());
}

std::optional<Json> RecordObject::member(std::string_view key) const
{
    std::optional<Json> found;
    JsonTextValue(text()).forEachMember([&](std::string_view name, JsonTextValue value) {
        if (name != key)
            return true;
        found = parseStoredJson(value.text());
        return false;
    });
    return found;
}

namespace {

// Where a worked-out text lies: in the shared storage's derived text, or in the objects' text.
struct DerivedSpan {
    std::size_t offset = 0;
    std::size_t size = 0;
    bool inObjects = false;
};

DerivedSpan appendDerived(std::string& derived, std::string_view text)
{
    const DerivedSpan span{derived.size(), text.size(), false};
    derived.append(text);
    return span;
}

// The same, kept where the object's text already holds those characters (an id or a title that is
// a text of the object as it stands), else appended.
DerivedSpan placeDerived(std::string& derived, std::string_view objects, JsonObjectList::Span object,
                         std::string_view text)
{
    if (!text.empty()) {
        const std::size_t found = objects.substr(object.offset, object.size).find(text);
        if (found != std::string_view::npos)
            return {object.offset + found, text.size(), true};
    }
    return appendDerived(derived, text);
}

struct DerivedTexts {
    DerivedSpan id;
    DerivedSpan title;
    DerivedSpan subtitle;
};

DerivedTexts deriveTexts(std::string& derived, const JsonView& object)
{
    DerivedTexts texts;
    texts.id = appendDerived(derived, idTextOf(object));
    const std::string title = titleOf(object);
    texts.title = appendDerived(derived, title);
    texts.subtitle = appendDerived(derived, subtitleOf(object, title));
    return texts;
}

DerivedTexts deriveTexts(std::string& derived, const TextView& object, std::string_view objects,
                         JsonObjectList::Span span)
{
    DerivedTexts texts;
    texts.id = placeDerived(derived, objects, span, idTextOf(object));
    const std::string title = titleOf(object);
    texts.title = placeDerived(derived, objects, span, title);
    texts.subtitle = appendDerived(derived, subtitleOf(object, title));
    return texts;
}

} // namespace

// Makes records: the one place that knows how their storage is laid out.
struct RecordBuilder {
    using Storage = RecordObject::Storage;

    static ShopRecord make(const std::shared_ptr<const Storage>& storage, JsonObjectList::Span text,
                           const DerivedTexts& texts)
    {
        const std::string_view derived(storage->derived);
        const std::string_view objects(*storage->objects);
        const auto view = [&](const DerivedSpan& span) {
            return (span.inObjects ? objects : derived).substr(span.offset, span.size);
        };
        ShopRecord record;
        record.id = view(texts.id);
        record.title = view(texts.title);
        record.subtitle = view(texts.subtitle);
        record.raw = RecordObject(storage, text.offset, text.size);
        return record;
    }

    static ShopRecord fromJson(const Json& object)
    {
        // Worked out from the value itself: an object built in code may hold what its text cannot
        // (bytes that are not UTF-8, which the text replaces).
        auto storage = std::make_shared<Storage>();
        std::string text = object.dump(-1, ' ', false, Json::error_handler_t::replace);
        const auto size = static_cast<std::uint32_t>(text.size());
        storage->objects = std::make_shared<const std::string>(std::move(text));
        const DerivedTexts texts = deriveTexts(storage->derived, JsonView(object));
        return make(storage, {0, size}, texts);
    }

    static std::vector<ShopRecord> fromList(const JsonObjectList& objects)
    {
        auto storage = std::make_shared<Storage>();
        storage->objects = objects.buffer();
        std::vector<DerivedTexts> texts;
        texts.reserve(objects.size());
        std::vector<TextView::Member> members; // reused: one record's members at a time
        const std::string_view text(*objects.buffer());
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const TextView object(JsonTextValue(objects.text(i)), &members);
            texts.push_back(deriveTexts(storage->derived, object, text, objects.span(i)));
        }
        storage->derived.shrink_to_fit(); // the records view it from here on: it must not move

        std::vector<ShopRecord> records;
        records.reserve(objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i)
            records.push_back(make(storage, objects.span(i), texts[i]));
        return records;
    }
};

ShopRecord ShopRecord::fromJson(const Json& object) { return RecordBuilder::fromJson(object); }

std::vector<ShopRecord> shopRecords(const JsonObjectList& objects) { return RecordBuilder::fromList(objects); }

} // namespace kelbrook
